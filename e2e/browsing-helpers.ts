import type { Page } from "@playwright/test";

// What the browse list held when its first grid was committed, recorded inside the page before
// any effect of the root view could render more.
export interface FirstCommit {
  sections: string[];
  grids: string[];
  placeholders: string[];
}

declare global {
  interface Window {
    __firstCommit?: FirstCommit;
    __toasts?: string[];
  }
}

export async function recordFirstCommit(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const observer = new MutationObserver(() => {
      if (window.__firstCommit || !document.querySelector(".emoji-grid")) return;
      const ids = (selector: string, attribute: string) =>
        [...document.querySelectorAll(selector)].map((element) => element.getAttribute(attribute) ?? "");
      window.__firstCommit = {
        sections: ids(".emoji-category-section", "data-group-id"),
        grids: [...document.querySelectorAll(".emoji-grid")].map(
          (grid) => grid.closest(".emoji-category-section")?.getAttribute("data-group-id") ?? "",
        ),
        placeholders: ids(".emoji-grid-placeholder", "data-placeholder-group"),
      };
      observer.disconnect();
    });
    observer.observe(document, { childList: true, subtree: true });
  });
}

export const railButton = (page: Page, label: string) => page.locator(".category-rail button", { hasText: label });
export const section = (page: Page, id: string) => page.locator(`.emoji-category-section[data-group-id="${id}"]`);

// The distance between a section's top and the list's visible top in whole pixels (never -0): 0
// once a jump to the section has ended, unless the list cannot scroll that far.
export async function sectionDistanceFromListTop(page: Page, id: string): Promise<number> {
  const listTop = (await page.locator(".emoji-list").boundingBox())!.y;
  const sectionTop = (await section(page, id).boundingBox())!.y;
  return Math.abs(Math.round(sectionTop - listTop));
}

// Every text the toast has shown, in order, recorded inside the page as each commit lands. The toast
// goes 1,600ms after it shows, and a copy reaches the clipboard asynchronously, so on a busy machine
// a test polling the page can find it gone or not yet there; the record holds what it showed.
// Polling it also keeps `expect` off the missing toast: each failed poll of an `expect` on a missing
// element makes Playwright (1.60 and later) render an aria snapshot of the whole page, which forces
// a layout of every off-screen cell in turn (the cells' content visibility is auto), about 2 s of
// CPU with two grids rendered, and the first poll cannot be cut short.
export async function recordToasts(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const shown: string[] = (window.__toasts = []);
    let current: string | null = null;
    new MutationObserver(() => {
      const text = document.querySelector(".toast")?.textContent ?? null;
      if (text !== null && text !== current) shown.push(text);
      current = text;
    }).observe(document, { childList: true, subtree: true, characterData: true });
  });
}

export const toastsShown = (page: Page) => page.evaluate(() => window.__toasts ?? []);
