import { describe, expect, it, vi } from "vitest";
import { createRunLists, withRecentFirst } from "./lists-unit";

describe("withRecentFirst", () => {
  it.each([
    [[], "1F600", ["1F600"], "an empty list"],
    [["1F44D", "1F600"], "1F600", ["1F600", "1F44D"], "a copied code moves to the front, once"],
    [["1F600"], "1F600", ["1F600"], "copying the first again changes nothing"],
    [["1F44D"], "1F44D-1F3FB", ["1F44D-1F3FB", "1F44D"], "a variant is its own entry"],
  ])("from %j recording %s gives %j (%s)", (list, code, want) => {
    expect(withRecentFirst(list, code)).toEqual(want);
  });

  it("keeps at most 60 codes, dropping the oldest", () => {
    const full = Array.from({ length: 60 }, (_, i) => `C${i}`);
    const next = withRecentFirst(full, "NEW");
    expect(next).toHaveLength(60);
    expect(next[0]).toBe("NEW");
    expect(next).not.toContain("C59");
  });
});

describe("createRunLists", () => {
  function unit() {
    const shown = {
      setFavorites: vi.fn(),
      setRecentEmojis: vi.fn(),
      setFeatureVisibility: vi.fn(),
      setOptimizerHistory: vi.fn(),
      setEmojiSize: vi.fn(),
    };
    return { shown, lists: createRunLists({ shown, isIdle: () => false }) };
  }

  it("shows a recorded copy at once and answers it from the recents loader", async () => {
    const { shown, lists } = unit();
    lists.recordRecentEmoji("1F600");
    lists.recordRecentEmoji("1F44D");
    expect(shown.setRecentEmojis).toHaveBeenLastCalledWith(["1F44D", "1F600"]);
    await expect(lists.loadRecentEmojis()).resolves.toEqual(["1F44D", "1F600"]);
  });

  it("answers the defaults from the other loaders", async () => {
    const { lists } = unit();
    await expect(lists.loadFavorites()).resolves.toEqual([]);
    await expect(lists.loadOptimizerHistory()).resolves.toEqual([]);
    await expect(lists.loadFeatureVisibility()).resolves.toEqual({ recent: true, favorites: true, optimizer: true });
  });
});
