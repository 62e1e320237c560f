import { trimWhiteSpace } from "../shared/white-space";
import { normalizeSearchText } from "./normalize";
import type { EmojiRecord } from "./types";

// Posting lists of the records' search texts, so a query tests only records that can match.
//
// A record can contain a normalised query only if it contains every character and every pair of
// adjacent characters (UTF-16 code units) of it. Each gram falls into a bucket; a bucket lists,
// in catalogue order, every record holding any gram of that bucket. Latin-1 characters and pairs
// of ASCII characters have a bucket of their own, whose list is exact; other grams share hashed
// buckets, whose lists are only candidates. A query takes the shortest list among its grams and
// tests each listed record with the plain substring test, unless the list is exact for it.

const SINGLE_EXACT = 256;
const SINGLE_HASHED = 4096;
const PAIR_EXACT = 128 * 128;
const PAIR_HASHED = 16384;

function singleBucket(c: number): number {
  return c < SINGLE_EXACT ? c : SINGLE_EXACT + (Math.imul(c, 0x9e3779b1) >>> 20);
}

function pairBucket(a: number, b: number): number {
  if ((a | b) < 128) return (a << 7) | b;
  return PAIR_EXACT + (Math.imul((a << 16) | b, 0x9e3779b1) >>> 18);
}

/** Compressed lists: the records of bucket k are postings[offsets[k] .. offsets[k + 1]). */
interface Postings {
  readonly offsets: Uint32Array;
  readonly postings: Uint16Array;
}

export interface SearchIndex {
  readonly records: readonly EmojiRecord[];
  readonly singles: Postings;
  readonly pairs: Postings;
  /**
   * Every emoji text end to end, for the test on the raw emoji text; absent when that test can
   * never find a record that the search-text test misses (see `rawEmojiTestIsRedundant`).
   */
  readonly emojiTexts?: { readonly text: string; readonly starts: Uint32Array };
}

/**
 * One pass over the texts notes each record's distinct buckets of both kinds, in record order;
 * a second pass over those notes lays the lists out, so each list stays in catalogue order.
 */
function buildPostings(texts: readonly string[]): { singles: Postings; pairs: Postings } {
  const singleBuckets = SINGLE_EXACT + SINGLE_HASHED;
  const pairBuckets = PAIR_EXACT + PAIR_HASHED;
  // Pair buckets are numbered after the single ones so one array serves both kinds.
  const buckets = singleBuckets + pairBuckets;
  const counts = new Uint32Array(buckets + 1);
  const lastRecord = new Int32Array(buckets).fill(-1);
  let total = 0;
  for (const text of texts) total += 2 * text.length;
  const noteBucket = new Uint32Array(total);
  const noteRecord = new Uint16Array(total);
  let notes = 0;

  for (let r = 0; r < texts.length; r++) {
    const text = texts[r]!;
    let previous = -1;
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      const single = singleBucket(c);
      if (lastRecord[single] !== r) {
        lastRecord[single] = r;
        counts[single + 1]!++;
        noteBucket[notes] = single;
        noteRecord[notes++] = r;
      }
      if (previous >= 0) {
        const pair = singleBuckets + pairBucket(previous, c);
        if (lastRecord[pair] !== r) {
          lastRecord[pair] = r;
          counts[pair + 1]!++;
          noteBucket[notes] = pair;
          noteRecord[notes++] = r;
        }
      }
      previous = c;
    }
  }

  for (let k = 0; k < buckets; k++) counts[k + 1]! += counts[k]!;
  const postings = new Uint16Array(notes);
  const cursor = counts.slice(0, buckets);
  for (let n = 0; n < notes; n++) postings[cursor[noteBucket[n]!]!++] = noteRecord[n]!;

  // Each kind keeps its own offsets, both into the one postings array.
  return {
    singles: { offsets: counts.slice(0, singleBuckets + 1), postings },
    pairs: { offsets: counts.slice(singleBuckets), postings },
  };
}

/**
 * The raw-emoji test matters only if some emoji's normalised form is not the character-by-character
 * image of the emoji: lower-casing depends on context only for a capital sigma, and only a
 * supplementary character that changes could be cut in half by a query. Without either, any piece
 * of an emoji normalises to a piece of that emoji's normalised form, which opens its search text.
 */
function rawEmojiTestIsRedundant(records: readonly EmojiRecord[]): boolean {
  for (const { emoji } of records) {
    if (emoji.includes("\u03A3")) return false;
    if (emoji.toLowerCase() === emoji) continue;
    for (const ch of emoji) if (ch.length === 2 && ch.toLowerCase() !== ch) return false;
  }
  return true;
}

export function buildSearchIndex(records: readonly EmojiRecord[]): SearchIndex {
  if (records.length > 0xffff) throw new RangeError("a search index holds at most 65535 records");
  const texts = records.map((record) => record.searchText);
  const index: SearchIndex = { records, ...buildPostings(texts) };
  if (rawEmojiTestIsRedundant(records)) return index;
  const starts = new Uint32Array(records.length + 1);
  for (let i = 0; i < records.length; i++) starts[i + 1] = starts[i]! + records[i]!.emoji.length;
  return { ...index, emojiTexts: { text: records.map((record) => record.emoji).join(""), starts } };
}

/** Indices of the records whose search text contains `query` (not empty), ascending. */
function searchTextMatches(index: SearchIndex, query: string): number[] {
  let list: Postings;
  let bucket: number;
  let exact: boolean;
  if (query.length === 1) {
    const c = query.charCodeAt(0);
    list = index.singles;
    bucket = singleBucket(c);
    exact = c < SINGLE_EXACT;
  } else {
    list = index.pairs;
    bucket = -1;
    let shortest = Number.POSITIVE_INFINITY;
    for (let i = 0; i + 1 < query.length; i++) {
      const k = pairBucket(query.charCodeAt(i), query.charCodeAt(i + 1));
      const size = list.offsets[k + 1]! - list.offsets[k]!;
      if (size < shortest) {
        shortest = size;
        bucket = k;
        if (size === 0) return [];
      }
    }
    exact = query.length === 2 && bucket < PAIR_EXACT;
  }

  const { offsets, postings } = list;
  const from = offsets[bucket]!;
  const to = offsets[bucket + 1]!;
  const matches: number[] = [];
  if (exact) {
    for (let p = from; p < to; p++) matches.push(postings[p]!);
  } else {
    const records = index.records;
    for (let p = from; p < to; p++) {
      const r = postings[p]!;
      if (records[r]!.searchText.includes(query)) matches.push(r);
    }
  }
  return matches;
}

/** Indices of the records whose emoji text contains `query` (not empty), ascending. */
function emojiTextMatches(emojiTexts: NonNullable<SearchIndex["emojiTexts"]>, query: string): number[] {
  const { text, starts } = emojiTexts;
  const matches: number[] = [];
  let r = 0;
  let from = 0;
  for (;;) {
    const hit = text.indexOf(query, from);
    if (hit < 0) return matches;
    while (starts[r + 1]! <= hit) r++;
    if (hit + query.length <= starts[r + 1]!) {
      matches.push(r);
      from = starts[r + 1]!;
    } else {
      // The hit runs into the next emoji: no match here, try from the next character.
      from = hit + 1;
    }
  }
}

function union(a: number[], b: readonly number[]): number[] {
  if (b.length === 0) return a;
  const merged: number[] = [];
  let i = 0;
  let j = 0;
  while (i < a.length || j < b.length) {
    if (j === b.length || (i < a.length && a[i]! < b[j]!)) merged.push(a[i++]!);
    else if (i === a.length || b[j]! < a[i]!) merged.push(b[j++]!);
    else {
      merged.push(a[i++]!);
      j++;
    }
  }
  return merged;
}

/**
 * Every record, in index order, whose search text contains the normalised query or whose emoji
 * text contains the query trimmed of white space. Blank queries answer nothing; a query that
 * normalises to nothing but is not blank answers every record.
 */
export function searchIndex(index: SearchIndex, query: string): EmojiRecord[] {
  const normalized = normalizeSearchText(query);
  const trimmed = trimWhiteSpace(query);
  if (normalized === "" && trimmed === "") return [];
  if (normalized === "") return index.records.slice();

  let matches = searchTextMatches(index, normalized);
  if (index.emojiTexts && trimmed !== "") matches = union(matches, emojiTextMatches(index.emojiTexts, trimmed));
  const results = new Array<EmojiRecord>(matches.length);
  for (let k = 0; k < matches.length; k++) results[k] = index.records[matches[k]!]!;
  return results;
}
