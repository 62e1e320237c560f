import { describe, expect, it } from "vitest";
import { emojiByHexcode, emojiCatalogue } from "./catalogue";
import { searchEmojis } from "./search";

const emojisOf = (query: string) => searchEmojis(query).map((r) => r.emoji);

describe("searchEmojis answers nothing", () => {
  it.each([
    ["the empty query", ""],
    ["a query of spaces", "   "],
    ["one ideographic space U+3000", "\u3000"],
    ["a mix of the white-space set", "\t\n\u00A0\u2028\uFEFF"],
    ["the U+ form of a hex code", "U+1F600"],
    ["a variant's emoji, because variants are never searched", "\u{1F44D}\u{1F3FD}"],
    ["a variant's English name", "light skin tone"],
    ["a variant's shortcode", "thumbsup_tone1"],
    ["two emoji in a row that no record holds together", "\u{1F600}\u{1F603}"],
  ])("for %s", (_, query) => {
    expect(searchEmojis(query)).toEqual([]);
  });
});

describe("searchEmojis answers every record, in catalogue order", () => {
  it.each([
    ["a single colon", ":"],
    ["a single dash", "-"],
    ["a single underscore", "_"],
    ["a colon with spaces around it", " : "],
    ["two colons", "::"],
    ["underscore, dash, underscore", "_-_"],
  ])("for %s, which normalises to nothing", (_, query) => {
    const results = searchEmojis(query);
    expect(results).toHaveLength(1914);
    expect(results).toEqual(emojiCatalogue);
    expect(results).not.toBe(emojiCatalogue);
  });
});

describe("searchEmojis finds records", () => {
  it.each([
    ["an English word", "grinning", 10, ["\u{1F600}"]],
    ["the same word in capitals", "GRINNING", 10, ["\u{1F600}"]],
    ["the shortcode with colons", ":grinning:", 10, ["\u{1F600}"]],
    ["an English name with a space", "grinning face", 4, ["\u{1F600}", "\u{1F603}", "\u{1F604}"]],
    ["the name as a shortcode", "grinning_face", 4, ["\u{1F600}", "\u{1F603}", "\u{1F604}"]],
    ["a hex code in upper case", "1F600", 1, ["\u{1F600}"]],
    ["a hex code in lower case", "1f600", 1, ["\u{1F600}"]],
    ["a hex code with a dash inside", "1f-600", 1, ["\u{1F600}"]],
    ["a query spanning the English and the Chinese name", "grinningface嘿嘿", 1, ["\u{1F600}"]],
    ["the emoji itself", "\u{1F44D}", 1, ["\u{1F44D}\uFE0F"]],
    ["a circled capital M", "\u24C2", 1, ["\u24C2\uFE0F"]],
    ["its lower-case form U+24DC", "\u24DC", 1, ["\u24C2\uFE0F"]],
    ["it with U+FE0F", "\u24C2\uFE0F", 1, ["\u24C2\uFE0F"]],
    ["a Chinese keyword", "猫", 14, []],
    ["a word found inside other words", "cat", 51, ["\u{1F974}"]],
    ["a single letter", "a", 1790, ["\u{1F600}"]],
    ["a shortcode and a keyword containing the query", "hash", 2, ["\u{1F962}", "#\uFE0F\u20E3"]],
  ])("by %s (%j)", (_, query, count, first) => {
    const found = emojisOf(query);
    expect(found).toHaveLength(count);
    expect(found.slice(0, first.length)).toEqual(first);
  });

  it("finds the 9 records whose text holds ❤ without its selector, ❤️ and ❤️‍🔥 among them", () => {
    const found = emojisOf("\u2764");
    expect(found).toHaveLength(9);
    expect(found).toEqual(expect.arrayContaining(["\u2764\uFE0F", "\u2764\uFE0F\u200D\u{1F525}"]));
    expect(found.every((emoji) => emoji.includes("\u2764"))).toBe(true);
  });

  it("finds by the raw emoji text what normalisation would change (a capital inside the emoji)", () => {
    // "Ⓜ️" normalises to "ⓜ️": the raw-text test alone finds it for a query typed with the capital.
    expect(emojiByHexcode.get("24C2")!.searchText.includes("\u24C2")).toBe(false);
    expect(emojisOf("  \u24C2\uFE0F  ")).toEqual(["\u24C2\uFE0F"]);
  });

  it("answers each record once and a new list each time", () => {
    const first = searchEmojis("face");
    expect(new Set(first).size).toBe(first.length);
    first.length = 0;
    expect(searchEmojis("face").length).toBeGreaterThan(0);
  });
});
