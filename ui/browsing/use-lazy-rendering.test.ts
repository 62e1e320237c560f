import { describe, expect, it } from "vitest";
import { addRenderedCategories, sectionsInBand, type RenderedCategories } from "./use-lazy-rendering";

function box(top: number, bottom: number): Element {
  return { getBoundingClientRect: () => ({ top, bottom }) as DOMRect } as Element;
}

describe("sectionsInBand", () => {
  // The list spans 100..700 in the window, so the band reaches from -600 to 1600.
  const list = box(100, 700);

  it.each([
    ["a section inside the list", 200, 400, true],
    ["a section ending exactly at the band's top", -900, -600, true],
    ["a section ending 1px above the band", -900, -601, false],
    ["a section starting exactly at the band's bottom", 1600, 2000, true],
    ["a section starting 1px below the band", 1601, 2000, false],
  ])("%s is in the band: %s", (_, top, bottom, want) => {
    const sections = new Map([["flags", box(top, bottom)]]);
    expect(sectionsInBand(list, sections, ["flags"])).toEqual(want ? ["flags"] : []);
  });

  it("skips categories whose section element does not exist and keeps display order", () => {
    const sections = new Map([
      ["objects", box(300, 400)],
      ["people-body", box(200, 300)],
    ]);
    expect(sectionsInBand(list, sections, ["smileys-emotion", "people-body", "objects"])).toEqual(["people-body", "objects"]);
  });
});

describe("addRenderedCategories", () => {
  function apply(current: RenderedCategories, ids: string[]): RenderedCategories {
    let next = current;
    addRenderedCategories((update) => {
      next = typeof update === "function" ? update(current) : update;
    }, ids);
    return next;
  }

  it("keeps the same set when no id is new, so nothing re-renders", () => {
    const current = new Set(["smileys-emotion"]);
    expect(apply(current, ["smileys-emotion", ""])).toBe(current);
  });

  it("answers a new set holding the old ids and the new ones", () => {
    const current = new Set(["smileys-emotion"]);
    const next = apply(current, ["people-body", "smileys-emotion"]);
    expect(next).not.toBe(current);
    expect([...next]).toEqual(["smileys-emotion", "people-body"]);
  });
});
