import { useEffect, type Dispatch, type MutableRefObject, type SetStateAction } from "react";
import { LAZY_RENDER_BAND_ABOVE_PX, LAZY_RENDER_BAND_BELOW_PX, LAZY_RENDER_ROOT_MARGIN } from "./constants";

export type RenderedCategories = ReadonlySet<string>;

// Adds category ids to the rendered set; the set is replaced only when an id is new, so a pass
// that finds nothing new re-renders nothing. Ids are never removed.
export function addRenderedCategories(
  setRendered: Dispatch<SetStateAction<RenderedCategories>>,
  ids: readonly string[],
): void {
  setRendered((current) => {
    const fresh = ids.filter((id) => id && !current.has(id));
    if (fresh.length === 0) return current;
    const next = new Set(current);
    for (const id of fresh) next.add(id);
    return next;
  });
}

// Ids of the sections whose rectangle touches the band from 700px above the list's top to 900px
// below its bottom (both edges inclusive).
export function sectionsInBand(list: Element, sections: ReadonlyMap<string, Element>, order: readonly string[]): string[] {
  const box = list.getBoundingClientRect();
  const bandTop = box.top - LAZY_RENDER_BAND_ABOVE_PX;
  const bandBottom = box.bottom + LAZY_RENDER_BAND_BELOW_PX;
  return order.filter((id) => {
    const section = sections.get(id);
    if (!section) return false;
    const rect = section.getBoundingClientRect();
    return rect.bottom >= bandTop && rect.top <= bandBottom;
  });
}

interface LazyRenderingArgs {
  // True while the browse list is in the document.
  listShown: boolean;
  listElement: MutableRefObject<HTMLDivElement | null>;
  sectionElements: MutableRefObject<Map<string, HTMLDivElement>>;
  categoryIds: readonly string[];
  renderedCategories: RenderedCategories;
  setRenderedCategories: Dispatch<SetStateAction<RenderedCategories>>;
  setListWidth: (width: number) => void;
}

// Renders a category's grid once its section comes near the visible part of the list, and tracks
// the list's width for the placeholder estimate. Attached whenever the browse list is shown; the
// lazy rendering is attached anew after every growth of the set, whose immediate pass then renders
// the sections that a newly rendered grid pushed into the band.
export function useLazyRendering({
  listShown,
  listElement,
  sectionElements,
  categoryIds,
  renderedCategories,
  setRenderedCategories,
  setListWidth,
}: LazyRenderingArgs): void {
  useEffect(() => {
    const list = listElement.current;
    if (!listShown || !list) return;
    const add = (ids: readonly string[]) => addRenderedCategories(setRenderedCategories, ids);
    const immediatePass = () => add(sectionsInBand(list, sectionElements.current, categoryIds));
    immediatePass();

    if (typeof IntersectionObserver === "function") {
      const observer = new IntersectionObserver(
        (entries) => {
          const ids: string[] = [];
          for (const entry of entries) {
            const id = (entry.target as HTMLElement).dataset.groupId;
            if (entry.isIntersecting && id) ids.push(id);
          }
          add(ids);
        },
        { root: list, rootMargin: LAZY_RENDER_ROOT_MARGIN, threshold: 0 },
      );
      for (const section of sectionElements.current.values()) observer.observe(section);
      return () => observer.disconnect();
    }

    const options: AddEventListenerOptions = { passive: true };
    list.addEventListener("scroll", immediatePass, options);
    window.addEventListener("resize", immediatePass);
    return () => {
      list.removeEventListener("scroll", immediatePass, options);
      window.removeEventListener("resize", immediatePass);
    };
  }, [listShown, listElement, sectionElements, categoryIds, renderedCategories, setRenderedCategories]);

  useEffect(() => {
    const list = listElement.current;
    if (!listShown || !list) return;
    const measure = () => setListWidth(list.clientWidth);
    measure();
    if (typeof ResizeObserver === "function") {
      const observer = new ResizeObserver(measure);
      observer.observe(list);
      return () => observer.disconnect();
    }
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, [listShown, listElement, setListWidth]);
}
