import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  BACKGROUND_PRELOAD_DELAY_MS,
  BACKGROUND_PRELOAD_RETRY_MS,
  EMOJI_SIZE_SAVE_DELAY_MS,
  RECENT_EMOJIS_SAVE_DELAY_MS,
} from "./constants";
import { createPersistedLists } from "./persisted-lists";
import { FakeStore, type Key } from "./persisted-lists.fixtures";
import type { FeatureVisibility, OptimizerHistoryItem } from "./types";

// The root view's shown values, with every update logged and low-priority ones marked.
function makeHarness(options: { idle?: () => boolean; shownFavorites?: () => readonly string[] } = {}) {
  const store = new FakeStore();
  const shown = {
    favorites: [] as string[],
    recentEmojis: [] as string[],
    featureVisibility: { recent: true, favorites: true, optimizer: true } as FeatureVisibility,
    optimizerHistory: [] as OptimizerHistoryItem[],
    emojiSize: 31,
  };
  const updates: Array<{ transition: boolean }> = [];
  const idleChecks: number[] = [];
  const isIdle = options.idle ?? (() => false);
  const unit = createPersistedLists({
    store,
    setters: {
      setFavorites: (list) => (shown.favorites = list),
      setRecentEmojis: (list) => (shown.recentEmojis = list),
      setFeatureVisibility: (value) => (shown.featureVisibility = value),
      setOptimizerHistory: (items) => (shown.optimizerHistory = items),
      setEmojiSize: (pixels) => (shown.emojiSize = pixels),
    },
    isIdle: () => {
      idleChecks.push(Date.now());
      return isIdle();
    },
    shownFavorites: options.shownFavorites,
    applyStateUpdate: (update, transition) => {
      updates.push({ transition });
      update();
    },
    now: () => Date.now(),
  });
  return { store, shown, updates, idleChecks, unit };
}

function historyItem(id: string, input: string, output: string): OptimizerHistoryItem {
  return { id, input, output, createdAt: 1 };
}

beforeEach(() => {
  vi.useFakeTimers({ now: new Date("2026-05-01T08:00:00Z") });
});

afterEach(() => {
  vi.useRealTimers();
});

describe("recent emojis", () => {
  it.each([
    ["a new emoji goes in front of the stored ones", "C", ["C", "A", "B"]],
    ["a stored emoji moves to the front once", "A", ["A", "B"]],
  ])("merges the stored recents behind a copy made before they were read: %s", async (_, copied, saved) => {
    const { store, shown, unit } = makeHarness();
    store.values.recentEmojis = ["A", "B"];

    unit.recordRecentEmoji(copied);
    expect(shown.recentEmojis).toEqual([copied]);
    await vi.advanceTimersByTimeAsync(RECENT_EMOJIS_SAVE_DELAY_MS - 1);
    expect(store.reads).toEqual([]);
    expect(store.writes).toEqual([]);

    await vi.advanceTimersByTimeAsync(1);
    expect(store.writesOf("recentEmojis")).toEqual([saved]);
    expect(shown.recentEmojis).toEqual(saved);

    // Nothing is left pending once the merged list is written.
    unit.end();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.writes).toHaveLength(1);
  });

  it("saves a burst of copies once, 1,600 ms after the last of them", async () => {
    const { store, unit } = makeHarness();
    for (const code of ["1F600", "1F601", "1F602", "1F600", "1F603"]) {
      unit.recordRecentEmoji(code);
      await vi.advanceTimersByTimeAsync(200);
    }
    await vi.advanceTimersByTimeAsync(RECENT_EMOJIS_SAVE_DELAY_MS - 200 - 1);
    expect(store.writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(store.writesOf("recentEmojis")).toEqual([["1F603", "1F600", "1F602", "1F601"]]);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(store.writes).toHaveLength(1);
  });

  it("keeps the last 60 of 61 different copies", async () => {
    const { store, shown, unit } = makeHarness();
    const codes = Array.from({ length: 61 }, (_, i) => `C${i}`);
    for (const code of codes) unit.recordRecentEmoji(code);
    const newestFirst = codes.slice(1).reverse();
    expect(shown.recentEmojis).toEqual(newestFirst);
    await vi.advanceTimersByTimeAsync(RECENT_EMOJIS_SAVE_DELAY_MS);
    expect(store.writesOf("recentEmojis")).toEqual([newestFirst]);
  });

  it("keeps only the merged first 60 when local and stored recents together hold more", async () => {
    const { store, unit } = makeHarness();
    store.values.recentEmojis = Array.from({ length: 60 }, (_, i) => `S${i}`);
    unit.recordRecentEmoji("N");
    await vi.advanceTimersByTimeAsync(RECENT_EMOJIS_SAVE_DELAY_MS);
    const [saved] = store.writesOf("recentEmojis") as string[][];
    expect(saved).toHaveLength(60);
    expect(saved.slice(0, 2)).toEqual(["N", "S0"]);
    expect(saved.at(-1)).toBe("S58");
  });

  it("loads the first 60 non-empty strings of a stored list holding junk, in stored order", async () => {
    const { store, shown, unit } = makeHarness();
    const stored: unknown[] = [];
    for (let i = 0; i < 80; i++) stored.push(i % 4 === 1 ? "" : i % 4 === 3 ? [i, null, { i }][i % 3] : `E${i}`);
    store.values.recentEmojis = stored;
    const wanted = stored.filter((v): v is string => typeof v === "string" && v !== "").slice(0, 60);

    await expect(unit.loadRecentEmojis()).resolves.toEqual(wanted);
    expect(wanted).toHaveLength(40);
    expect(shown.recentEmojis).toEqual(wanted);
  });

  it("loads 60 of a stored list of 80 good codes", async () => {
    const { store, unit } = makeHarness();
    store.values.recentEmojis = Array.from({ length: 80 }, (_, i) => `E${i}`);
    const loaded = await unit.loadRecentEmojis();
    expect(loaded).toHaveLength(60);
    expect(loaded.at(-1)).toBe("E59");
  });

  it("saves the merged list once the Recent tab has read the recents, without reading again", async () => {
    const { store, shown, unit } = makeHarness();
    store.values.recentEmojis = ["A", "B"];
    unit.recordRecentEmoji("C");
    await expect(unit.loadRecentEmojis()).resolves.toEqual(["C", "A", "B"]);
    expect(shown.recentEmojis).toEqual(["C", "A", "B"]);
    await vi.advanceTimersByTimeAsync(RECENT_EMOJIS_SAVE_DELAY_MS);
    expect(store.reads).toEqual(["recentEmojis"]);
    expect(store.writesOf("recentEmojis")).toEqual([["C", "A", "B"]]);
  });

  it("keeps a copy made while a save is being written and saves it after its own delay", async () => {
    const { store, unit } = makeHarness();
    await unit.loadRecentEmojis();
    unit.recordRecentEmoji("A");
    const releaseWrites = store.holdWrites();
    await vi.advanceTimersByTimeAsync(RECENT_EMOJIS_SAVE_DELAY_MS);
    expect(store.writesOf("recentEmojis")).toEqual([["A"]]);

    unit.recordRecentEmoji("B");
    releaseWrites();
    await vi.advanceTimersByTimeAsync(RECENT_EMOJIS_SAVE_DELAY_MS);
    expect(store.writesOf("recentEmojis")).toEqual([["A"], ["B", "A"]]);
  });

  it("ends a save whose read fails, and the next copy saves the whole list", async () => {
    const { store, unit } = makeHarness();
    store.values.recentEmojis = ["A"];
    store.failingReads.add("recentEmojis");
    unit.recordRecentEmoji("B");
    await vi.advanceTimersByTimeAsync(RECENT_EMOJIS_SAVE_DELAY_MS);
    expect(store.writes).toEqual([]);

    store.failingReads.clear();
    unit.recordRecentEmoji("C");
    await vi.advanceTimersByTimeAsync(RECENT_EMOJIS_SAVE_DELAY_MS);
    expect(store.writesOf("recentEmojis")).toEqual([["C", "B", "A"]]);
  });

  it("writes pending recents at once when the unit ends", async () => {
    const { store, unit } = makeHarness();
    unit.start();
    unit.recordRecentEmoji("A");
    unit.end();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.writesOf("recentEmojis")).toEqual([["A"]]);
    await vi.advanceTimersByTimeAsync(RECENT_EMOJIS_SAVE_DELAY_MS);
    expect(store.writes).toHaveLength(1);
  });
});

describe("favorites", () => {
  it.each([
    ["removes nothing and moves a stored code to the front", "B", ["B", "A"]],
    ["puts a new code in front of the stored ones", "C", ["C", "A", "B"]],
  ])("reads the stored list on a toggle before the favourites were loaded: %s", async (_, code, wanted) => {
    const { store, shown, unit } = makeHarness();
    store.values.favorites = ["A", "B"];
    await unit.toggleFavorite(code);
    expect(store.reads).toEqual(["favorites"]);
    expect(shown.favorites).toEqual(wanted);
    expect(store.writesOf("favorites")).toEqual([wanted]);
  });

  it("removes a shown favourite on the next toggle without reading again", async () => {
    const { store, shown, unit } = makeHarness();
    store.values.favorites = ["A", "B"];
    await unit.toggleFavorite("B");
    await unit.toggleFavorite("A");
    expect(shown.favorites).toEqual(["B"]);
    expect(store.writesOf("favorites")).toEqual([["B", "A"], ["B"]]);
    expect(store.reads).toEqual(["favorites"]);
  });

  it("adds when the window does not show the code yet, even if the list already holds it", async () => {
    const { store, unit } = makeHarness({ shownFavorites: () => [] });
    store.values.favorites = ["A", "B"];
    await unit.loadFavorites({ transition: true });
    await unit.toggleFavorite("B");
    expect(store.writesOf("favorites")).toEqual([["B", "A"]]);
  });

  it("keeps both of two toggles that wait on the same read", async () => {
    const { store, shown, unit } = makeHarness();
    store.values.favorites = ["A"];
    await Promise.all([unit.toggleFavorite("B"), unit.toggleFavorite("C")]);
    expect(store.reads).toEqual(["favorites"]);
    expect(shown.favorites).toEqual(["C", "B", "A"]);
    expect(store.values.favorites).toEqual(["C", "B", "A"]);
  });

  it("fails a toggle whose read fails and changes nothing; the next toggle reads again", async () => {
    const { store, shown, unit } = makeHarness();
    store.values.favorites = ["A"];
    store.failingReads.add("favorites");
    await expect(unit.toggleFavorite("B")).rejects.toEqual(new Error("store_get_failed"));
    expect(shown.favorites).toEqual([]);
    expect(store.writes).toEqual([]);

    store.failingReads.clear();
    await unit.toggleFavorite("B");
    expect(store.reads).toEqual(["favorites", "favorites"]);
    expect(shown.favorites).toEqual(["B", "A"]);
  });

  it("keeps a toggle whose write fails and rejects it", async () => {
    const { store, shown, unit } = makeHarness();
    store.writeFavorites = () => Promise.reject(new Error("store_save_failed"));
    await expect(unit.toggleFavorite("A")).rejects.toEqual(new Error("store_save_failed"));
    expect(shown.favorites).toEqual(["A"]);
  });

  it("loads an unlimited list of the stored non-empty strings", async () => {
    const { store, unit } = makeHarness();
    const many = Array.from({ length: 200 }, (_, i) => `F${i}`);
    store.values.favorites = [...many, "", 7];
    await expect(unit.loadFavorites()).resolves.toEqual(many);
  });
});

describe("optimizer history", () => {
  it("replaces an older item with the same input and output by a new first item", async () => {
    const { store, shown, unit } = makeHarness();
    store.values.optimizerHistory = [historyItem("1-a", "hi", "hi 👋"), historyItem("2-b", "ok", "ok 👍")];
    await unit.addOptimizerHistoryItem("  ok ", "ok 👍\n");
    expect(shown.optimizerHistory.map((item) => [item.input, item.output])).toEqual([
      ["ok", "ok 👍"],
      ["hi", "hi 👋"],
    ]);
    expect(shown.optimizerHistory[0].id).not.toBe("2-b");
    expect(shown.optimizerHistory[0].createdAt).toBe(Date.now());
    expect(store.writesOf("optimizerHistory")).toEqual([shown.optimizerHistory]);
  });

  it("drops the oldest item when a 51st arrives", async () => {
    const { store, shown, unit } = makeHarness();
    store.values.optimizerHistory = Array.from({ length: 50 }, (_, i) => historyItem(`${i}-x`, `in ${i}`, `out ${i}`));
    await unit.addOptimizerHistoryItem("new", "new ✨");
    expect(shown.optimizerHistory).toHaveLength(50);
    expect(shown.optimizerHistory[0].input).toBe("new");
    expect(shown.optimizerHistory.at(-1)?.id).toBe("48-x");
  });

  it("makes ids from the clock and up to six base-36 digits of a random fraction", async () => {
    const { shown, unit } = makeHarness();
    await unit.addOptimizerHistoryItem("a", "b");
    expect(shown.optimizerHistory[0].id).toMatch(new RegExp(`^${Date.now()}-[0-9a-z]{0,6}$`));
  });

  it.each([
    ["a blank input", " \u3000\t", "out"],
    ["a blank output", "in", "\u00a0\n"],
    ["both empty", "", ""],
  ])("adds nothing, reads nothing and writes nothing for %s", async (_, input, output) => {
    const { store, shown, unit } = makeHarness();
    await unit.addOptimizerHistoryItem(input, output);
    expect(store.reads).toEqual([]);
    expect(store.writes).toEqual([]);
    expect(shown.optimizerHistory).toEqual([]);
  });

  it("fails an add whose read fails and changes nothing", async () => {
    const { store, shown, unit } = makeHarness();
    store.failingReads.add("optimizerHistory");
    await expect(unit.addOptimizerHistoryItem("a", "b")).rejects.toEqual(new Error("store_get_failed"));
    expect(shown.optimizerHistory).toEqual([]);
    expect(store.writes).toEqual([]);
  });

  it("clears by writing an empty list without reading the stored one, and never reads it afterwards", async () => {
    const { store, shown, unit } = makeHarness();
    store.values.optimizerHistory = [historyItem("1-a", "x", "y")];
    unit.clearOptimizerHistory();
    expect(shown.optimizerHistory).toEqual([]);
    expect(store.writesOf("optimizerHistory")).toEqual([[]]);
    await expect(unit.loadOptimizerHistory()).resolves.toEqual([]);
    expect(store.reads).toEqual([]);
  });

  it("does not bring back a cleared history when a read under way at the time arrives", async () => {
    const { store, shown, unit } = makeHarness();
    store.values.optimizerHistory = [historyItem("1-a", "x", "y")];
    const release = store.holdReads();
    const reading = unit.loadOptimizerHistory({ transition: true });
    unit.clearOptimizerHistory();
    release();
    await expect(reading).resolves.toEqual([]);
    expect(shown.optimizerHistory).toEqual([]);
  });

  it("shows the checked fields of items stored with other types, and writes those items back as they stand", async () => {
    const { store, shown, unit } = makeHarness();
    const odd = [
      { id: 7, input: 42, output: ["a"], createdAt: "yesterday", note: "kept" },
      { input: "only input" },
    ];
    store.values.optimizerHistory = odd;
    await unit.loadOptimizerHistory();
    expect(shown.optimizerHistory).toEqual([
      { id: "7", input: "42", output: "", createdAt: undefined },
      { id: undefined, input: "only input", output: "", createdAt: undefined },
    ]);
    await unit.addOptimizerHistoryItem("new", "new ✨");
    expect(store.writesOf("optimizerHistory")).toEqual([[expect.objectContaining({ input: "new" }), ...odd]]);
  });

  it.each([
    ["an object", { items: [] }, []],
    ["a string", "[]", []],
    ["an array with junk elements", [historyItem("1-a", "x", "y"), null, 5, "z"], [historyItem("1-a", "x", "y")]],
  ])("loads a stored history that is %s as the items it can show", async (_, stored, wanted) => {
    const { store, unit } = makeHarness();
    store.values.optimizerHistory = stored;
    await expect(unit.loadOptimizerHistory()).resolves.toEqual(wanted);
  });
});

describe("feature visibility", () => {
  it("loads a stored value missing `optimizer` with `optimizer` true and keeps unknown members", async () => {
    const { store, shown, unit } = makeHarness();
    store.values.featureVisibility = { recent: false, favorites: true, legacy: 3 };
    const wanted = { recent: false, favorites: true, optimizer: true, legacy: 3 };
    await expect(unit.loadFeatureVisibility()).resolves.toEqual(wanted);
    expect(shown.featureVisibility).toEqual(wanted);

    unit.setFeatureVisible("favorites", false);
    expect(store.writesOf("featureVisibility")).toEqual([{ ...wanted, favorites: false }]);
  });

  it.each([
    ["a string", "all"],
    ["a number", 0],
    ["an array", [false, false, false]],
  ])("loads the defaults when the stored value is %s", async (_, stored) => {
    const { store, unit } = makeHarness();
    store.values.featureVisibility = stored;
    await expect(unit.loadFeatureVisibility()).resolves.toEqual({ recent: true, favorites: true, optimizer: true });
  });

  it("changes a switch at once without reading, and the stored value is never read afterwards", async () => {
    const { store, shown, unit } = makeHarness();
    store.values.featureVisibility = { recent: false, favorites: false, optimizer: false };
    unit.setFeatureVisible("optimizer", false);
    expect(shown.featureVisibility).toEqual({ recent: true, favorites: true, optimizer: false });
    await expect(unit.loadFeatureVisibility()).resolves.toEqual({ recent: true, favorites: true, optimizer: false });
    expect(store.reads).toEqual([]);
  });

  it("drops a stored value that arrives after a switch was changed", async () => {
    const { store, shown, unit } = makeHarness();
    store.values.featureVisibility = { recent: false, favorites: false, optimizer: false };
    const release = store.holdReads();
    const reading = unit.loadFeatureVisibility();
    unit.setFeatureVisible("recent", false);
    release();
    await expect(reading).resolves.toEqual({ recent: false, favorites: true, optimizer: true });
    expect(shown.featureVisibility).toEqual({ recent: false, favorites: true, optimizer: true });
  });
});

describe("emoji size", () => {
  it.each([
    [20, 24, "below the range"],
    [60, 48, "above the range"],
    [24, 24, "the lower bound"],
    [48, 48, "the upper bound"],
    [30.5, 30.5, "a fraction inside the range"],
  ])("shows and saves %s as %s (%s)", async (given, wanted) => {
    const { store, shown, unit } = makeHarness();
    unit.setEmojiSize(given);
    expect(shown.emojiSize).toBe(wanted);
    await vi.advanceTimersByTimeAsync(EMOJI_SIZE_SAVE_DELAY_MS);
    expect(store.writesOf("emojiSize")).toEqual([wanted]);
  });

  it("writes a drag once, 450 ms after its last change", async () => {
    const { store, shown, unit } = makeHarness();
    for (const size of [32, 35, 38, 41]) {
      unit.setEmojiSize(size);
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(shown.emojiSize).toBe(41);
    await vi.advanceTimersByTimeAsync(EMOJI_SIZE_SAVE_DELAY_MS - 100 - 1);
    expect(store.writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(store.writesOf("emojiSize")).toEqual([41]);
  });

  it("writes a drag once when the slider is released", async () => {
    const { store, unit } = makeHarness();
    unit.setEmojiSize(33);
    unit.setEmojiSize(36);
    unit.flushEmojiSizeSave();
    expect(store.writesOf("emojiSize")).toEqual([36]);
    unit.flushEmojiSizeSave();
    await vi.advanceTimersByTimeAsync(EMOJI_SIZE_SAVE_DELAY_MS * 2);
    expect(store.writes).toHaveLength(1);
  });

  it("drops a pending size when the unit ends", async () => {
    const { store, shown, unit } = makeHarness();
    unit.start();
    unit.setEmojiSize(40);
    unit.end();
    unit.flushEmojiSizeSave();
    await vi.advanceTimersByTimeAsync(EMOJI_SIZE_SAVE_DELAY_MS * 2);
    expect(shown.emojiSize).toBe(40);
    expect(store.writes).toEqual([]);
  });
});

describe("loaders", () => {
  const loaders = [
    ["favorites", "favorites"],
    ["recents", "recentEmojis"],
    ["feature visibility", "featureVisibility"],
    ["optimizer history", "optimizerHistory"],
  ] as const;
  const load = (unit: ReturnType<typeof makeHarness>["unit"], key: Exclude<Key, "emojiSize">, transition = false) =>
    ({
      favorites: () => unit.loadFavorites({ transition }),
      recentEmojis: () => unit.loadRecentEmojis({ transition }),
      featureVisibility: () => unit.loadFeatureVisibility({ transition }),
      optimizerHistory: () => unit.loadOptimizerHistory({ transition }),
    })[key]();

  it.each(loaders)("a failed read of the %s fails every caller waiting on it, and the next call reads again", async (_, key) => {
    const { store, unit } = makeHarness();
    store.failingReads.add(key);
    const first = load(unit, key);
    const second = load(unit, key);
    await expect(first).rejects.toEqual(new Error("store_get_failed"));
    await expect(second).rejects.toEqual(new Error("store_get_failed"));
    expect(store.reads).toEqual([key]);

    store.failingReads.clear();
    await expect(load(unit, key)).resolves.toBeDefined();
    expect(store.reads).toEqual([key, key]);
  });

  it.each(loaders)("the %s are read once; callers share the read, later calls answer without reading", async (_, key) => {
    const { store, updates, unit } = makeHarness();
    const release = store.holdReads();
    const first = load(unit, key, true);
    const second = load(unit, key, false);
    release();
    const [a, b] = await Promise.all([first, second]);
    expect(b).toBe(a);
    await expect(load(unit, key)).resolves.toBe(a);
    expect(store.reads).toEqual([key]);
    expect(updates).toEqual([{ transition: true }]);
  });
});

describe("background preload", () => {
  it("reads nothing while the user is active and everything not yet loaded at the first idle attempt", async () => {
    let idle = false;
    const { store, shown, updates, idleChecks, unit } = makeHarness({ idle: () => idle });
    const started = Date.now();
    store.values.favorites = ["A"];
    store.values.featureVisibility = { recent: false };
    await unit.loadFavorites();
    unit.start();

    await vi.advanceTimersByTimeAsync(BACKGROUND_PRELOAD_DELAY_MS + 3 * BACKGROUND_PRELOAD_RETRY_MS);
    expect(idleChecks.map((at) => at - started)).toEqual([120_000, 135_000, 150_000, 165_000]);
    expect(store.reads).toEqual(["favorites"]);

    idle = true;
    await vi.advanceTimersByTimeAsync(BACKGROUND_PRELOAD_RETRY_MS);
    expect(store.reads).toEqual(["favorites", "recentEmojis", "featureVisibility", "optimizerHistory"]);
    expect(shown.featureVisibility).toEqual({ recent: false, favorites: true, optimizer: true });
    expect(updates.slice(1)).toEqual([{ transition: true }, { transition: true }, { transition: true }]);

    // Idle before and after its reads: the preload is over.
    await vi.advanceTimersByTimeAsync(10 * BACKGROUND_PRELOAD_RETRY_MS);
    expect(idleChecks).toHaveLength(6);
  });

  it("tries again 15 s later when the user became active during the reads", async () => {
    let idle = true;
    const { store, idleChecks, unit } = makeHarness({ idle: () => idle });
    const release = store.holdReads();
    unit.start();
    await vi.advanceTimersByTimeAsync(BACKGROUND_PRELOAD_DELAY_MS);
    idle = false;
    release();
    await vi.advanceTimersByTimeAsync(BACKGROUND_PRELOAD_RETRY_MS);
    expect(idleChecks).toHaveLength(3);
    expect(store.reads).toHaveLength(4);
  });

  it("stops for the run when a read fails, keeping the lists that were read", async () => {
    const { store, shown, idleChecks, unit } = makeHarness({ idle: () => true });
    store.values.favorites = ["A"];
    store.failingReads.add("recentEmojis");
    unit.start();
    await vi.advanceTimersByTimeAsync(BACKGROUND_PRELOAD_DELAY_MS);
    expect(shown.favorites).toEqual(["A"]);
    await vi.advanceTimersByTimeAsync(10 * BACKGROUND_PRELOAD_RETRY_MS);
    expect(idleChecks).toHaveLength(1);
    expect(store.reads).toHaveLength(4);
  });

  it("makes no attempt once the unit has ended", async () => {
    const { store, idleChecks, unit } = makeHarness({ idle: () => true });
    unit.start();
    unit.end();
    await vi.advanceTimersByTimeAsync(BACKGROUND_PRELOAD_DELAY_MS * 2);
    expect(idleChecks).toEqual([]);
    expect(store.reads).toEqual([]);
  });
});
