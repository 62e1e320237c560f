import { DEFAULT_EMOJI_SIZE, DEFAULT_FEATURE_VISIBILITY } from "./constants";
import { clampEmojiSize } from "./list-operations";
import { invoke } from "../services/invoke";
import type { FeatureVisibility, StoredOptimizerHistoryItem } from "./types";

// The user's preferences, one key at a time: in the host's store file when it opens, otherwise in
// the web view's local storage for the rest of the run. Reads answer the stored value unchecked;
// the persisted lists sanitise what they read.

export const PREFERENCE_STORE_FILE = "pictorium-store.json";

export type PreferenceKey = "favorites" | "recentEmojis" | "featureVisibility" | "optimizerHistory" | "emojiSize";

// The store's resource id in the host.
export type StoreHandle = number;

export const INVALID_STORE_ANSWER = "invalid_store_answer";

let opening: Promise<StoreHandle | null> | null = null;

// Tried once per run: every caller, also one that comes while the first open is pending, shares
// its outcome. None means fallback mode for the rest of the run.
export function openPreferenceStore(): Promise<StoreHandle | null> {
  opening ??= invoke<unknown>("plugin:store|load", { path: PREFERENCE_STORE_FILE }).then(
    (rid) => (typeof rid === "number" && Number.isFinite(rid) ? rid : null),
    () => null,
  );
  return opening;
}

// The stored value, or `fallback` when the key is absent or holds null. Fails when the store or,
// in fallback mode, local storage fails to answer.
export async function readPreference(key: PreferenceKey, fallback: unknown): Promise<unknown> {
  const rid = await openPreferenceStore();
  if (rid === null) return parseStoredText(localStorage.getItem(key), fallback, true);
  const answer = await invoke<unknown>("plugin:store|get", { rid, key });
  if (!Array.isArray(answer) || answer.length !== 2 || typeof answer[1] !== "boolean") {
    throw new Error(INVALID_STORE_ANSWER);
  }
  const [value, exists] = answer as [unknown, boolean];
  return exists && value !== null ? value : fallback;
}

// Completes once the value is in the file (the set, then the save) or in local storage.
export async function writePreference(key: PreferenceKey, value: unknown): Promise<void> {
  const rid = await openPreferenceStore();
  if (rid === null) {
    localStorage.setItem(key, JSON.stringify(value));
    return;
  }
  await invoke("plugin:store|set", { rid, key, value });
  await invoke("plugin:store|save", { rid });
}

export function readLocalPreference(key: PreferenceKey, fallback: unknown): unknown {
  let text: string | null;
  try {
    text = localStorage.getItem(key);
  } catch {
    return fallback; // storage refused (disabled or blocked): the caller's default is the answer
  }
  return parseStoredText(text, fallback, false);
}

export function writeLocalPreference(key: PreferenceKey, value: unknown): void {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // Full or refused storage only loses the mirror; the value still goes to the store.
  }
}

function parseStoredText(text: string | null, fallback: unknown, nullIsFallback: boolean): unknown {
  if (text === null || text === "") return fallback;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return fallback; // text another program or an older page left behind
  }
  return nullIsFallback && value === null ? fallback : value;
}

export const readFavorites = (): Promise<unknown> => readPreference("favorites", []);
export const writeFavorites = (list: string[]): Promise<void> => writePreference("favorites", list);

export const readRecentEmojis = (): Promise<unknown> => readPreference("recentEmojis", []);
export const writeRecentEmojis = (list: string[]): Promise<void> => writePreference("recentEmojis", list);

export const readFeatureVisibility = (): Promise<unknown> =>
  readPreference("featureVisibility", DEFAULT_FEATURE_VISIBILITY);
export const writeFeatureVisibility = (value: FeatureVisibility): Promise<void> =>
  writePreference("featureVisibility", value);

export const readOptimizerHistory = (): Promise<unknown> => readPreference("optimizerHistory", []);
export const writeOptimizerHistory = (items: StoredOptimizerHistoryItem[]): Promise<void> =>
  writePreference("optimizerHistory", items);

// The size is mirrored in local storage in both modes: the next start reads it from there.
export function writeEmojiSize(pixels: number): Promise<void> {
  writeLocalPreference("emojiSize", pixels);
  return writePreference("emojiSize", pixels);
}

// The emoji size to start with, from local storage only; never opens the store.
export function readInitialEmojiSize(): number {
  const size = Number(readLocalPreference("emojiSize", DEFAULT_EMOJI_SIZE));
  if (size === 0 || Number.isNaN(size)) return DEFAULT_EMOJI_SIZE;
  return clampEmojiSize(size);
}
