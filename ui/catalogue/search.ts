import { emojiCatalogue } from "./catalogue";
import { normalizeSearchText, trimWhiteSpace } from "./normalize";
import type { EmojiRecord } from "./types";

/**
 * Every record's text laid end to end once, so a query costs a few native indexOf calls instead of
 * one substring test per record. `starts[i]` is where record i begins; `starts[n]` is the end.
 */
interface Haystack {
  readonly text: string;
  readonly starts: Uint32Array;
}

function layOut(parts: readonly string[], separator: string): Haystack {
  const starts = new Uint32Array(parts.length + 1);
  let offset = 0;
  for (let i = 0; i < parts.length; i++) {
    starts[i] = offset;
    offset += parts[i]!.length + separator.length;
  }
  starts[parts.length] = offset;
  return { text: parts.join(separator) + separator, starts };
}

/** Index of the record whose range holds `position` (largest i with starts[i] <= position). */
function recordAt(starts: Uint32Array, position: number): number {
  let low = 0;
  let high = starts.length - 2;
  while (low < high) {
    const mid = (low + high + 1) >>> 1;
    if (starts[mid]! <= position) low = mid;
    else high = mid - 1;
  }
  return low;
}

/**
 * Appends, in ascending order, the index of every record whose own text contains `query`.
 * A hit that runs past the end of its record's text is no match: the search resumes one character
 * further on. After a real hit the rest of that record is skipped, so each record counts once.
 */
function collectMatches(haystack: Haystack, query: string, separatorLength: number, into: number[]): void {
  const { text, starts } = haystack;
  let from = 0;
  for (;;) {
    const hit = text.indexOf(query, from);
    if (hit < 0) return;
    const i = recordAt(starts, hit);
    const end = starts[i + 1]! - separatorLength;
    if (hit + query.length <= end) {
      into.push(i);
      from = starts[i + 1]!;
    } else {
      from = hit + 1;
    }
  }
}

// A space can never occur in a search text, nor in a normalised query, so no hit spans two records.
const searchTexts = layOut(
  emojiCatalogue.map((record) => record.searchText),
  " ",
);
// The trimmed query may hold any character, so here spanning hits are told apart by position.
const emojiTexts = layOut(
  emojiCatalogue.map((record) => record.emoji),
  "",
);

function union(a: readonly number[], b: readonly number[]): number[] {
  if (b.length === 0) return a as number[];
  const merged: number[] = [];
  let i = 0;
  let j = 0;
  while (i < a.length || j < b.length) {
    const x = i < a.length ? a[i]! : Number.POSITIVE_INFINITY;
    const y = j < b.length ? b[j]! : Number.POSITIVE_INFINITY;
    if (x <= y) {
      merged.push(x);
      i++;
      if (x === y) j++;
    } else {
      merged.push(y);
      j++;
    }
  }
  return merged;
}

/**
 * Every top-level record, in catalogue order, whose search text contains the normalised query or
 * whose emoji text contains the query trimmed of white space. A query of nothing but white space
 * answers nothing; one of nothing but ":", "_", "-" and white space answers every record.
 */
export function searchEmojis(query: string): EmojiRecord[] {
  const normalized = normalizeSearchText(query);
  const trimmed = trimWhiteSpace(query);
  if (normalized === "" && trimmed === "") return [];
  if (normalized === "") return emojiCatalogue.slice();

  const byText: number[] = [];
  collectMatches(searchTexts, normalized, 1, byText);
  const byEmoji: number[] = [];
  if (trimmed !== "") collectMatches(emojiTexts, trimmed, 0, byEmoji);

  const indices = union(byText, byEmoji);
  const results = new Array<EmojiRecord>(indices.length);
  for (let k = 0; k < indices.length; k++) results[k] = emojiCatalogue[indices[k]!]!;
  return results;
}
