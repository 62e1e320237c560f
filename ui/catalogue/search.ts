import { emojiCatalogue } from "./catalogue";
import { buildSearchIndex, searchIndex, type SearchIndex } from "./search-index";
import type { EmojiRecord } from "./types";

// Built by the first search rather than at load, so the page's first render does not wait for it.
let catalogueIndex: SearchIndex | undefined;

/**
 * Every top-level record, in catalogue order, whose search text contains the normalised query or
 * whose emoji text contains the query trimmed of white space. A query of nothing but white space
 * answers nothing; one of nothing but ":", "_", "-" and white space answers every record.
 * Skin-tone variants are never searched.
 */
export function searchEmojis(query: string): EmojiRecord[] {
  catalogueIndex ??= buildSearchIndex(emojiCatalogue);
  return searchIndex(catalogueIndex, query);
}
