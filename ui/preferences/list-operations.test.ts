import { describe, expect, it } from "vitest";
import {
  clampEmojiSize,
  makeOptimizerHistoryId,
  mergeUnique,
  overlayFeatureVisibility,
  sanitizeStringList,
} from "./list-operations";

describe("sanitizeStringList", () => {
  it.each([
    ["keeps non-empty strings in order", ["A", "", 1, null, "B", { a: 1 }, ["C"]], undefined, ["A", "B"]],
    ["cuts to the limit after dropping junk", ["", "A", "B", "C"], 2, ["A", "B"]],
    ["has no limit without one", Array(100).fill("X"), undefined, Array(100).fill("X")],
    ["answers empty for an object", { 0: "A", length: 1 }, undefined, []],
    ["answers empty for a string", "A,B", 60, []],
    ["answers empty for null", null, 60, []],
  ])("%s", (_, value, max, wanted) => {
    expect(sanitizeStringList(value, max)).toEqual(wanted);
  });
});

describe("mergeUnique", () => {
  it.each([
    ["a first, then what b adds", ["C"], ["A", "B"], undefined, ["C", "A", "B"]],
    ["a value of both stays at its first place", ["A"], ["A", "B"], undefined, ["A", "B"]],
    ["duplicates inside a are dropped too", ["A", "A"], ["B", "A"], undefined, ["A", "B"]],
    ["cut to the limit", ["A", "B"], ["C", "D"], 3, ["A", "B", "C"]],
  ])("%s", (_, a, b, max, wanted) => {
    expect(mergeUnique(a, b, max)).toEqual(wanted);
  });
});

describe("overlayFeatureVisibility", () => {
  it("gives a fresh object each time, never the shared defaults", () => {
    const first = overlayFeatureVisibility(null);
    first.recent = false;
    expect(overlayFeatureVisibility(null)).toEqual({ recent: true, favorites: true, optimizer: true });
  });

  it("takes member values as stored, without checking their type", () => {
    expect(overlayFeatureVisibility({ favorites: 0, optimizer: "no" })).toEqual({
      recent: true,
      favorites: 0,
      optimizer: "no",
    });
  });
});

describe("clampEmojiSize", () => {
  it.each([
    [23.9, 24],
    [-5, 24],
    [31, 31],
    [48.5, 48],
  ])("clamps %s to %s", (given, wanted) => {
    expect(clampEmojiSize(given)).toBe(wanted);
  });
});

describe("makeOptimizerHistoryId", () => {
  it.each([
    ["six digits of a long expansion", 0.123456789, "1715000000000-4fzzzx"],
    ["the whole of a short expansion", 0.5, "1715000000000-i"],
    ["nothing after the dash for zero", 0, "1715000000000-"],
  ])("takes %s", (_, fraction, wanted) => {
    expect(makeOptimizerHistoryId(1715000000000, fraction)).toBe(wanted);
  });
});
