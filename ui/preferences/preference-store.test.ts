import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, removeFakeHost, type FakeHost } from "../testing/fake-host";

type StoreModule = typeof import("./preference-store");

const refused = (command: string) => `Command ${command} not allowed by ACL`;

let host: FakeHost;
const commands = () => host.calls.map(({ command }) => command);
let store: StoreModule;

beforeEach(async () => {
  vi.resetModules(); // a fresh module is a fresh run: the store is not yet opened
  localStorage.clear();
  store = await import("./preference-store");
});

afterEach(() => {
  removeFakeHost();
  vi.restoreAllMocks();
});

describe("readInitialEmojiSize", () => {
  it.each([
    ["a size in range stays", "40", 40],
    ["below the range clamps to 24", "12", 24],
    ["above the range clamps to 48", "100", 48],
    ["0 means unset", "0", 31],
    ["an empty text means unset", "", 31],
    ["text that is not JSON means unset", "forty", 31],
    ["a JSON string holding a number converts", '"36"', 36],
    ["a fraction stays", "30.5", 30.5],
    ["null converts to 0, so unset", "null", 31],
    ["an object is not a number", '{"size":40}', 31],
    ["true converts to 1 and clamps", "true", 24],
  ])("%s", (_, text, want) => {
    localStorage.setItem("emojiSize", text);
    expect(store.readInitialEmojiSize()).toBe(want);
  });

  it("answers 31 when nothing is stored, without opening the store", () => {
    host = installFakeHost();
    expect(store.readInitialEmojiSize()).toBe(31);
    expect(host.calls).toEqual([]);
  });

  it("answers 31 when local storage cannot be read", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(store.readInitialEmojiSize()).toBe(31);
  });
});

describe("openPreferenceStore", () => {
  it("sends one load for every caller, also those that come while it is pending", async () => {
    host = installFakeHost({ held: ["plugin:store|load"] });
    const first = store.openPreferenceStore();
    const second = store.openPreferenceStore();
    expect(host.pending).toHaveLength(1);
    host.pending[0]!.answer();
    const rid = host.storeRid;
    await expect(Promise.all([first, second, store.openPreferenceStore()])).resolves.toEqual([rid, rid, rid]);
    expect(host.calls).toEqual([{ command: "plugin:store|load", args: { path: "pictorium-store.json" } }]);
  });

  it("decides the fallback once: a refused load is never retried", async () => {
    host = installFakeHost({ failing: { "plugin:store|load": refused("plugin:store|load") } });
    await expect(store.openPreferenceStore()).resolves.toBeNull();
    host.failing = {};
    await store.writeFavorites(["1F600"]);
    await expect(store.readFavorites()).resolves.toEqual(["1F600"]);
    expect(commands()).toEqual(["plugin:store|load"]);
    expect(localStorage.getItem("favorites")).toBe('["1F600"]');
  });

  it("falls back when the page runs without the host", async () => {
    await expect(store.openPreferenceStore()).resolves.toBeNull();
  });

  it("falls back when the load answers something that is not an id", async () => {
    window.__PICTORIUM_IPC__ = { invoke: async () => "seven" };
    await expect(store.openPreferenceStore()).resolves.toBeNull();
  });
});

describe("file mode", () => {
  beforeEach(() => {
    host = installFakeHost();
  });

  it("answers each key's default before anything is written", async () => {
    await expect(store.readFavorites()).resolves.toEqual([]);
    await expect(store.readRecentEmojis()).resolves.toEqual([]);
    await expect(store.readOptimizerHistory()).resolves.toEqual([]);
    await expect(store.readFeatureVisibility()).resolves.toEqual({ recent: true, favorites: true, optimizer: true });
  });

  it("reads a stored null as the key's default", async () => {
    host.store.favorites = null;
    await expect(store.readFavorites()).resolves.toEqual([]);
  });

  it("sets, then saves, and reads the value back", async () => {
    await store.writeRecentEmojis(["1F44D", "2764-FE0F"]);
    expect(commands()).toEqual(["plugin:store|load", "plugin:store|set", "plugin:store|save"]);
    expect(host.calls[1]!.args).toEqual({ rid: host.storeRid, key: "recentEmojis", value: ["1F44D", "2764-FE0F"] });
    expect(host.calls[2]!.args).toEqual({ rid: host.storeRid });
    await expect(store.readRecentEmojis()).resolves.toEqual(["1F44D", "2764-FE0F"]);
  });

  it("lands two writes of different keys started together", async () => {
    await Promise.all([store.writeFavorites(["1F600"]), store.writeRecentEmojis(["1F601"])]);
    expect(host.saved).toEqual({ favorites: ["1F600"], recentEmojis: ["1F601"] });
  });

  it("sends no save when the set fails, and fails the write", async () => {
    host.failing["plugin:store|set"] = refused("plugin:store|set");
    await expect(store.writeFavorites(["1F600"])).rejects.toEqual(new Error(refused("plugin:store|set")));
    expect(commands()).not.toContain("plugin:store|save");
  });

  it("fails the write when the save fails", async () => {
    host.failing["plugin:store|save"] = refused("plugin:store|save");
    await expect(store.writeFavorites(["1F600"])).rejects.toEqual(new Error(refused("plugin:store|save")));
  });

  it("fails the read when the get fails or answers an unexpected shape", async () => {
    host.failing["plugin:store|get"] = refused("plugin:store|get");
    await expect(store.readFavorites()).rejects.toEqual(new Error(refused("plugin:store|get")));
    window.__PICTORIUM_IPC__ = { invoke: async (command) => (command === "plugin:store|load" ? 7 : { value: 1 }) };
    await expect(store.readFavorites()).rejects.toEqual(new Error(store.INVALID_STORE_ANSWER));
  });

  it("keeps members it does not know in a stored visibility", async () => {
    host.store.featureVisibility = { recent: false, favorites: true, optimizer: true, compact: 1 };
    await expect(store.readFeatureVisibility()).resolves.toEqual({
      recent: false,
      favorites: true,
      optimizer: true,
      compact: 1,
    });
  });

  it("mirrors the emoji size into local storage and the file", async () => {
    await store.writeEmojiSize(40);
    expect(localStorage.getItem("emojiSize")).toBe("40");
    expect(host.saved).toEqual({ emojiSize: 40 });
    expect(localStorage.getItem("favorites")).toBeNull();
  });
});

describe("fallback mode", () => {
  it.each([
    ["absent", null],
    ["empty", ""],
    ["not JSON", "[1F600"],
    ["null", "null"],
  ])("answers the default when the stored text is %s", async (_, text) => {
    if (text !== null) localStorage.setItem("favorites", text);
    await expect(store.readFavorites()).resolves.toEqual([]);
  });

  it("writes the JSON text of the value and reads it back", async () => {
    const items = [{ id: "a", input: "好", output: "很好", createdAt: 1 }];
    await store.writeOptimizerHistory(items);
    expect(localStorage.getItem("optimizerHistory")).toBe(JSON.stringify(items));
    await expect(store.readOptimizerHistory()).resolves.toEqual(items);
  });

  it("fails reads and writes when local storage refuses", async () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    await expect(store.readFavorites()).rejects.toBeInstanceOf(DOMException);
    await expect(store.writeFavorites([])).rejects.toBeInstanceOf(DOMException);
    expect(() => store.writeLocalPreference("emojiSize", 30)).not.toThrow();
    expect(store.readLocalPreference("emojiSize", 31)).toBe(31);
  });
});
