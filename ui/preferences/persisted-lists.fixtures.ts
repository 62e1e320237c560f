import type { PersistedListsStore } from "./persisted-lists";
import type { FeatureVisibility, StoredOptimizerHistoryItem } from "./types";

export type Key = "favorites" | "recentEmojis" | "featureVisibility" | "optimizerHistory" | "emojiSize";

function deferred() {
  let release!: () => void;
  const promise = new Promise<void>((resolve) => {
    release = resolve;
  });
  return { promise, release };
}

// The preference store as the unit sees it: values by key, a log of reads and writes, reads and
// writes that can be held back or made to fail.
export class FakeStore implements PersistedListsStore {
  values: Partial<Record<Key, unknown>> = {};
  reads: Key[] = [];
  writes: Array<[Key, unknown]> = [];
  failingReads = new Set<Key>();
  private readGate: Promise<void> | null = null;
  private writeGate: Promise<void> | null = null;

  holdReads() {
    const gate = deferred();
    this.readGate = gate.promise;
    return () => {
      this.readGate = null;
      gate.release();
    };
  }

  holdWrites() {
    const gate = deferred();
    this.writeGate = gate.promise;
    return () => {
      this.writeGate = null;
      gate.release();
    };
  }

  writesOf(key: Key) {
    return this.writes.filter(([written]) => written === key).map(([, value]) => value);
  }

  private async read(key: Key, fallback: unknown) {
    this.reads.push(key);
    // The value as it stood when the read was sent, like the store facility's in-memory map.
    const value = this.values[key] ?? fallback;
    if (this.readGate) await this.readGate;
    if (this.failingReads.has(key)) throw new Error("store_get_failed");
    return value;
  }

  private async write(key: Key, value: unknown) {
    this.writes.push([key, value]);
    if (this.writeGate) await this.writeGate;
    this.values[key] = value;
  }

  readFavorites = () => this.read("favorites", []);
  writeFavorites = (list: string[]) => this.write("favorites", list);
  readRecentEmojis = () => this.read("recentEmojis", []);
  writeRecentEmojis = (list: string[]) => this.write("recentEmojis", list);
  readFeatureVisibility = () => this.read("featureVisibility", { recent: true, favorites: true, optimizer: true });
  writeFeatureVisibility = (value: FeatureVisibility) => this.write("featureVisibility", value);
  readOptimizerHistory = () => this.read("optimizerHistory", []);
  writeOptimizerHistory = (items: StoredOptimizerHistoryItem[]) => this.write("optimizerHistory", items);
  writeEmojiSize = (pixels: number) => this.write("emojiSize", pixels);
}
