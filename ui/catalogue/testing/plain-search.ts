import { emojiCatalogue } from "../catalogue";
import { normalizeSearchText, trimWhiteSpace } from "../normalize";
import type { EmojiRecord } from "../types";

/**
 * The search as first written: one substring test per record. Kept for tests only, as the
 * reference the shipped search must agree with on every query, answer for answer and in order.
 */
export function plainSearchEmojis(query: string): EmojiRecord[] {
  const normalized = normalizeSearchText(query);
  const trimmed = trimWhiteSpace(query);
  if (normalized === "" && trimmed === "") return [];
  return emojiCatalogue.filter(
    (record) => record.searchText.includes(normalized) || (trimmed !== "" && record.emoji.includes(trimmed)),
  );
}
