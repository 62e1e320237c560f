import { describe, expect, it } from "vitest";
import { buildCatalogue } from "../../tools/page-build/records";
import { buildSearchIndex, searchIndex } from "./search-index";
import { plainSearch } from "./testing/plain-search";

const groupNames = { groups: { 0: "smileys-emotion" } };

function catalogueOf(emoji: readonly string[]) {
  const english = emoji.map((text, i) => ({
    hexcode: `X${i}`,
    unicode: text,
    group: 0,
    order: i,
    label: `label ${i}`,
    tags: ["猫", "cat"],
  }));
  return buildCatalogue({ english, chinese: [], groupNames, shortcodes: {} }).records;
}

describe("searchIndex on emoji whose normalised form is not their character-by-character image", () => {
  // "AΣB" lower-cases to "aσb", while a query "AΣ" ends in a final sigma, "aς"; the low half of
  // U+10400 never occurs in the lower-cased text. Only the raw-emoji test finds these.
  const records = catalogueOf(["A\u03A3B", "\u{10400}", "\u{1F600}"]);
  const index = buildSearchIndex(records);

  it.each([
    ["a query ending in a final sigma", "A\u03A3", ["A\u03A3B"]],
    ["the low half of a supplementary capital", "\uDC00", ["\u{10400}"]],
    ["the supplementary capital itself", "\u{10400}", ["\u{10400}"]],
    ["its lower-case form", "\u{10428}", ["\u{10400}"]],
    ["two emoji that touch only across a record boundary", "B\u{10400}", []],
  ])("finds by %s", (_, query, expected) => {
    expect(searchIndex(index, query).map((r) => r.emoji)).toEqual(expected);
    expect(plainSearch(records, query).map((r) => r.emoji)).toEqual(expected);
  });
});

describe("searchIndex agrees with the plain scan on small catalogues", () => {
  it.each([
    ["emoji that normalise character by character", ["\u{1F600}", "\u24C2\uFE0F", "#\uFE0F\u20E3", "\u{1F44D}"]],
    ["emoji that need the raw-emoji test", ["A\u03A3B", "\u{10400}x", "y\u{10400}"]],
  ])("with %s", (_, emoji) => {
    const records = catalogueOf(emoji);
    const index = buildSearchIndex(records);
    const texts = records.flatMap((r) => [r.searchText, r.emoji]);
    const queries = new Set<string>(["", " ", ":", "cat", "猫", "label", "Label 1", "x0", "X1"]);
    for (const text of texts) {
      for (let i = 0; i < text.length; i++) {
        queries.add(text[i]!);
        queries.add(text.slice(i, i + 2));
        queries.add(text.slice(i, i + 3).toUpperCase());
      }
    }
    const disagreements = [...queries].filter((query) => {
      const fast = searchIndex(index, query);
      const plain = plainSearch(records, query);
      return fast.length !== plain.length || fast.some((record, k) => record !== plain[k]);
    });
    expect(disagreements).toEqual([]);
  });

  it("answers the empty list when a catalogue is empty", () => {
    const index = buildSearchIndex([]);
    expect(searchIndex(index, "a")).toEqual([]);
    expect(searchIndex(index, ":")).toEqual([]);
  });
});
