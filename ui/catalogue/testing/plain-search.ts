import { emojiCatalogue } from "../catalogue";
import { trimWhiteSpace } from "../../shared/white-space";
import { normalizeSearchText } from "../normalize";
import type { EmojiRecord } from "../types";

/**
 * The search as first written: one substring test per record. Kept for tests only, as the
 * reference the shipped search must agree with on every query, answer for answer and in order.
 */
export function plainSearch(records: readonly EmojiRecord[], query: string): EmojiRecord[] {
  const normalized = normalizeSearchText(query);
  const trimmed = trimWhiteSpace(query);
  if (normalized === "" && trimmed === "") return [];
  return records.filter(
    (record) => record.searchText.includes(normalized) || (trimmed !== "" && record.emoji.includes(trimmed)),
  );
}

export function plainSearchEmojis(query: string): EmojiRecord[] {
  return plainSearch(emojiCatalogue, query);
}
