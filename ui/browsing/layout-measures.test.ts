import { describe, expect, it } from "vitest";
import { estimatePlaceholderHeight, pickActiveCategory } from "./layout-measures";

describe("estimatePlaceholderHeight", () => {
  it.each([
    [690, 388, 3255.78, "wide list: 9 columns of 64.22px, 44 rows"],
    [690, 171, 1400.22, "wide list: 19 rows"],
    [600, 85, 632, "600px counts as narrow: 9 columns of 56px, 10 rows"],
    [640, 1, 80, "one record is lifted to the smallest height"],
    [640, 62, 423.2, "640px is still narrow: 10 columns of 53.6px, 7 rows"],
    [641, 62, 609, "641px is wide: 8 columns of 67.375px, 8 rows"],
  ])("a list %ipx wide with %i records is %fpx tall (%s)", (width, count, want) => {
    expect(estimatePlaceholderHeight(count, width, null)).toBeCloseTo(want, 1);
  });

  it("uses the list element's width while no width has been measured", () => {
    expect(estimatePlaceholderHeight(85, 0, { clientWidth: 600 })).toBe(632);
  });

  it("takes 520px, which counts as narrow, when neither width is known", () => {
    // inner 488, 9 columns would need 532: 8 columns of 54px; 85 records give 11 rows.
    expect(estimatePlaceholderHeight(85, 0, null)).toBe(11 * 54 + 10 * 8);
    expect(estimatePlaceholderHeight(85, 0, { clientWidth: 0 })).toBe(11 * 54 + 10 * 8);
  });

  it("never narrows the inner width below 240px", () => {
    // 100px wide: inner 240, narrow: 4 columns of 54px.
    expect(estimatePlaceholderHeight(8, 100, null)).toBe(2 * 54 + 8);
  });
});

describe("pickActiveCategory", () => {
  const sections = [
    { id: "smileys-emotion", top: 0 },
    { id: "people-body", top: 1500 },
    { id: "animals-nature", top: 4800 },
  ];

  it.each([
    [0, "smileys-emotion", "at the top the first category is active"],
    [1427, "smileys-emotion", "a section 73px below the scroll position is not yet active"],
    [1428, "people-body", "a section exactly 72px below turns active"],
    [5000, "animals-nature", "the last section that qualifies wins"],
  ])("at scroll position %i picks %s (%s)", (scrollTop, want) => {
    expect(pickActiveCategory(sections, scrollTop, "flags")).toBe(want);
  });

  it("keeps the current tab when no section qualifies", () => {
    expect(pickActiveCategory([{ id: "people-body", top: 900 }], 0, "smileys-emotion")).toBe("smileys-emotion");
    expect(pickActiveCategory([], 300, "recent")).toBe("recent");
  });
});
