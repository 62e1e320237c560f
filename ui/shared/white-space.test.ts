import { describe, expect, it } from "vitest";
import { isBlank, trimWhiteSpace } from "./white-space";

describe("trimWhiteSpace and isBlank", () => {
  it.each([
    ["outer white space of the set", "\u3000\t x y \uFEFF\u2029", "x y"],
    ["nothing else", ":x:", ":x:"],
    ["everything from a blank text", " \u00A0\u3000", ""],
  ])("trims %s", (_, input, expected) => {
    expect(trimWhiteSpace(input)).toBe(expected);
  });

  it.each([
    ["", true],
    [" \u3000\n", true],
    ["\u200B", false],
    [":", false],
  ])("isBlank(%j) is %s", (input, expected) => {
    expect(isBlank(input)).toBe(expected);
  });
});
