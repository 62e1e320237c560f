import { describe, expect, it } from "vitest";
import { trimWhiteSpace } from "../shared/white-space";
import { normalizeSearchText } from "./normalize";

const WHITE_SPACE = [
  ...Array.from({ length: 5 }, (_, i) => 0x09 + i),
  0x20, 0xa0, 0x1680,
  ...Array.from({ length: 11 }, (_, i) => 0x2000 + i),
  0x2028, 0x2029, 0x202f, 0x205f, 0x3000, 0xfeff,
];
const NOT_WHITE_SPACE = [0x85, 0x180e, 0x200b, 0x200c, 0x200d];
const hex = (cp: number) => `U+${cp.toString(16).toUpperCase().padStart(4, "0")}`;

describe("normalizeSearchText", () => {
  it.each(WHITE_SPACE.map((cp) => [hex(cp), cp]))("deletes white space %s", (_, cp) => {
    expect(normalizeSearchText(`a${String.fromCodePoint(cp)}b`)).toBe("ab");
  });

  it.each(NOT_WHITE_SPACE.map((cp) => [hex(cp), cp]))("keeps %s, which is no white space here", (_, cp) => {
    const ch = String.fromCodePoint(cp);
    expect(normalizeSearchText(`a${ch}b`)).toBe(`a${ch}b`);
    expect(trimWhiteSpace(`${ch}x${ch}`)).toBe(`${ch}x${ch}`);
  });

  it.each([
    ["ASCII capitals", "Grinning FACE", "grinningface"],
    ["the three ignored ASCII characters anywhere", ":thumbs_up:-x", "thumbsupx"],
    ["runs of ignored characters", " :_-\u3000_: ", ""],
    ["a circled capital (U+24C2 to U+24DC)", "\u24C2", "\u24DC"],
    ["dotted capital I by the full mapping, not the Turkish one", "\u0130", "i\u0307"],
    ["Greek capital sigma at a word's end as final sigma", "\u039F\u03A3", "\u03BF\u03C2"],
    ["full-width capitals", "\uFF21", "\uFF41"],
    ["Deseret capitals outside the BMP", "\u{10400}", "\u{10428}"],
    ["the full-width colon and other dashes untouched", "\uFF1A\u2013\u2014\u2212\uFF3F", "\uFF1A\u2013\u2014\u2212\uFF3F"],
    ["plus signs, apostrophes, selectors and joiners untouched", "+1'\uFE0F\u200D", "+1'\uFE0F\u200D"],
    ["emoji text with its variation selector and joiner", "\u2764\uFE0F\u200D\u{1F525}", "\u2764\uFE0F\u200D\u{1F525}"],
    ["Chinese text untouched", "猫 脸", "猫脸"],
    ["the empty text", "", ""],
  ])("lower-cases and strips %s", (_, input, expected) => {
    expect(normalizeSearchText(input)).toBe(expected);
  });
});
