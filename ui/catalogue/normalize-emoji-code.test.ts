import { describe, expect, it } from "vitest";
import { normalizeEmojiCode } from "./animated-emoji";

describe("normalizeEmojiCode", () => {
  it.each([
    ["263A", "263a", "lower-cased"],
    ["1F62E-200D-1F4A8", "1f62e_200d_1f4a8", "every - made _"],
    ["  1F600-FE0F \u3000", "1f600_fe0f", "white space of the page's set trimmed"],
    ["1f600 1f601", "1f600 1f601", "inner spaces stay"],
    ["1F44D", "1f44d", "no fe0f added"],
    ["263a_fe0f", "263a_fe0f", "no fe0f removed"],
    ["\u200b1f600", "\u200b1f600", "a zero-width space is no white space"],
    ["", "", "the empty text"],
    [null, "", "nothing"],
    [undefined, "", "nothing"],
  ])("%j gives %j (%s)", (code: string | null | undefined, want: string, _why: string) => {
    expect(normalizeEmojiCode(code)).toBe(want);
  });
});
