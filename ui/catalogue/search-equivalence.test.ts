import { describe, expect, it } from "vitest";
import { emojiCatalogue } from "./catalogue";
import { searchEmojis } from "./search";
import { plainSearchEmojis } from "./testing/plain-search";

const EDGE_CASE_QUERIES = [
  "", "   ", "\u3000", ":", "-", "_", " : ", "::", "_-_",
  "grinning", "GRINNING", ":grinning:", "grinning face", "grinning_face",
  "1F600", "1f600", "1f-600", "U+1F600", "grinningface嘿嘿",
  "\u{1F44D}", "\u{1F44D}\u{1F3FD}", "light skin tone",
  "\u24C2", "\u24DC", "\u24C2\uFE0F", "\u2764", "猫", "cat", "a", "hash",
];

function distinct(values: Iterable<string>): string[] {
  return [...new Set(values)];
}

const characters = distinct(emojiCatalogue.flatMap((r) => Array.from(r.searchText)));
const codeUnits = distinct(emojiCatalogue.flatMap((r) => r.searchText.split("")));
const prefixes = distinct(emojiCatalogue.map((r) => Array.from(r.searchText).slice(0, 2).join("")));
// Last character of one record's text followed by the first of the next: a match there would be
// a hit across two records, which neither search may answer.
const boundaries = distinct(
  emojiCatalogue.slice(1).flatMap((r, i) => {
    const previous = emojiCatalogue[i]!;
    return [
      Array.from(previous.searchText).at(-1)! + Array.from(r.searchText)[0]!,
      Array.from(previous.emoji).at(-1)! + Array.from(r.emoji)[0]!,
      previous.emoji + r.emoji,
    ];
  }),
);
const rawEmoji = distinct(emojiCatalogue.map((r) => ` ${r.emoji.toUpperCase()}\u3000`));

describe("searchEmojis agrees with the plain per-record scan", () => {
  it.each([
    ["every edge-case query", EDGE_CASE_QUERIES],
    ["every single character of every search text", characters],
    ["every single UTF-16 code unit, lone surrogates included", codeUnits],
    ["every two-character prefix of every search text", prefixes],
    ["every pair of characters across two neighbouring records", boundaries],
    ["every emoji typed with white space around it", rawEmoji],
  ])("on %s", (_, queries) => {
    expect(queries.length).toBeGreaterThan(0);
    const disagreements = queries.filter((query) => {
      const fast = searchEmojis(query);
      const plain = plainSearchEmojis(query);
      return fast.length !== plain.length || fast.some((record, k) => record !== plain[k]);
    });
    expect(disagreements).toEqual([]);
  });
});
