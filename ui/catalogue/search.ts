import { emojiCatalogue } from "./catalogue";
import { buildSearchIndex, searchIndex, type SearchIndex } from "./search-index";
import type { EmojiRecord } from "./types";

/** How long an idle build may wait for the page to fall idle before it runs anyway. */
export const SEARCH_INDEX_IDLE_TIMEOUT_MS = 2000;

// Built when the page is first idle (`buildSearchIndexWhenIdle`), or by the first search if that
// comes sooner; never at load, so the page's first render does not wait for it.
let catalogueIndex: SearchIndex | undefined;

function catalogueSearchIndex(): SearchIndex {
  catalogueIndex ??= buildSearchIndex(emojiCatalogue);
  return catalogueIndex;
}

/**
 * Schedules the search index's build for when the page is idle, so that the first keystroke
 * searches as fast as the later ones. Call it once the first render is committed. Where the
 * engine has no idle callbacks (WebKit keeps them behind a setting), the build runs in a task
 * after the next frame (or the next task, without frames). Answers a function that cancels the
 * build if it has not run.
 */
export function buildSearchIndexWhenIdle(): () => void {
  if (catalogueIndex) return () => {};
  const build = () => void catalogueSearchIndex();
  if (typeof requestIdleCallback === "function") {
    const handle = requestIdleCallback(build, { timeout: SEARCH_INDEX_IDLE_TIMEOUT_MS });
    return () => cancelIdleCallback(handle);
  }
  if (typeof requestAnimationFrame !== "function") {
    const timer = setTimeout(build, 0);
    return () => clearTimeout(timer);
  }
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(build, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    if (timer !== undefined) clearTimeout(timer);
  };
}

/**
 * Every top-level record, in catalogue order, whose search text contains the normalised query or
 * whose emoji text contains the query trimmed of white space. A query of nothing but white space
 * answers nothing; one of nothing but ":", "_", "-" and white space answers every record.
 * Skin-tone variants are never searched.
 */
export function searchEmojis(query: string): EmojiRecord[] {
  return searchIndex(catalogueSearchIndex(), query);
}
