import { describe, expect, it } from "vitest";
import { deriveDisplayModes, type DisplayModes } from "./display-modes";

type Mode = keyof DisplayModes;

describe("deriveDisplayModes", () => {
  it.each<[string, string, Mode, string]>([
    ["", "smileys-emotion", "browseMode", "a category with no search browses"],
    ["", "recent", "recentShown", "the Recent tab"],
    ["", "favorites", "favoritesShown", "the Favourites tab"],
    ["", "emoji-optimizer", "optimizerShown", "the Optimizer tab"],
    ["猫", "recent", "searching", "a search overrides the Recent tab"],
    ["cat", "emoji-optimizer", "searching", "a search overrides the Optimizer tab"],
    ["a", "flags", "searching", "a search overrides the categories"],
    ["   ", "favorites", "favoritesShown", "blanks are no search"],
    ["\u3000\u00a0\t", "smileys-emotion", "browseMode", "ideographic and no-break spaces are blanks too"],
    ["\u200b", "recent", "searching", "a zero-width space is not white space"],
  ])("query %j on tab %s shows %s (%s)", (query, tab, want) => {
    const modes = deriveDisplayModes(query, tab);
    const holding = (Object.keys(modes) as Mode[]).filter((mode) => modes[mode]);
    expect(holding).toEqual([want]);
  });
});
