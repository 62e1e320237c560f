import { startTransition } from "react";
import {
  BACKGROUND_PRELOAD_DELAY_MS,
  BACKGROUND_PRELOAD_RETRY_MS,
  DEFAULT_FEATURE_VISIBILITY,
  EMOJI_SIZE_SAVE_DELAY_MS,
  OPTIMIZER_HISTORY_LIMIT,
  RECENT_EMOJIS_LIMIT,
  RECENT_EMOJIS_SAVE_DELAY_MS,
} from "./constants";
import {
  clampEmojiSize,
  makeOptimizerHistoryId,
  mergeUnique,
  overlayFeatureVisibility,
  sanitizeOptimizerHistory,
  sanitizeStringList,
  shownHistoryItem,
} from "./list-operations";
import * as preferenceStore from "./preference-store";
import type {
  FeatureVisibility,
  FeatureVisibilityKey,
  LoadOptions,
  OptimizerHistoryItem,
  PersistedListState,
  StoredOptimizerHistoryItem,
} from "./types";

// The per-key reads and writes this unit needs from the preference store. Reads answer the stored
// value unchecked (this unit sanitises it); every operation may fail.
export interface PersistedListsStore {
  readFavorites(): Promise<unknown>;
  writeFavorites(list: string[]): Promise<unknown>;
  readRecentEmojis(): Promise<unknown>;
  writeRecentEmojis(list: string[]): Promise<unknown>;
  readFeatureVisibility(): Promise<unknown>;
  writeFeatureVisibility(value: FeatureVisibility): Promise<unknown>;
  readOptimizerHistory(): Promise<unknown>;
  writeOptimizerHistory(items: StoredOptimizerHistoryItem[]): Promise<unknown>;
  // Local storage and the preference store alike.
  writeEmojiSize(pixels: number): Promise<unknown>;
}

// The root view's state setters for the shown values; the unit is their only writer.
export interface ShownValueSetters {
  setFavorites(list: string[]): void;
  setRecentEmojis(list: string[]): void;
  setFeatureVisibility(value: FeatureVisibility): void;
  setOptimizerHistory(items: OptimizerHistoryItem[]): void;
  setEmojiSize(pixels: number): void;
}

// Runs `update` at once, or as a low-priority update when `transition` is set. Updates of one
// shown value must take effect in the order they were issued, so a low-priority update never
// overrides a change issued after it (React's update queue keeps that order).
export type ApplyStateUpdate = (update: () => void, transition: boolean) => void;

export interface PersistedListsDependencies {
  // The preference store module unless a test hands in its own.
  store?: PersistedListsStore;
  setters: ShownValueSetters;
  // False while the user is active or the settings page shows.
  isIdle: () => boolean;
  // The favourites the window shows; a toggle adds or removes by what the heart button offered.
  // Defaults to the unit's own latest value.
  shownFavorites?: () => readonly string[];
  applyStateUpdate?: ApplyStateUpdate;
  now?: () => number;
  random?: () => number;
}

export interface PersistedLists {
  loadFavorites(options?: LoadOptions): Promise<string[]>;
  loadRecentEmojis(options?: LoadOptions): Promise<string[]>;
  loadFeatureVisibility(options?: LoadOptions): Promise<FeatureVisibility>;
  loadOptimizerHistory(options?: LoadOptions): Promise<StoredOptimizerHistoryItem[]>;
  recordRecentEmoji(hexcode: string): void;
  flushRecentEmojisSave(): Promise<void>;
  toggleFavorite(hexcode: string): Promise<void>;
  addOptimizerHistoryItem(input: string, output: string): Promise<void>;
  clearOptimizerHistory(): void;
  setFeatureVisible(key: FeatureVisibilityKey, on: boolean): void;
  setEmojiSize(pixels: number): void;
  flushEmojiSizeSave(): void;
  // Arms the background preload; called when the root view mounts. Idempotent.
  start(): void;
  // The root view goes away: no further preload, a pending size is dropped, pending recents are
  // written. A later start() (React's strict-mode remount) resumes the preload.
  end(): void;
}

export const applyWithReactTransition: ApplyStateUpdate = (update, transition) => {
  if (transition) startTransition(update);
  else update();
};

// Writes are fire-and-forget or awaited by callers that ignore the outcome: a failed write is
// never reported, and the next write of the key writes the whole value again.
function ignoreWriteFailure(write: Promise<unknown>): void {
  write.catch(() => undefined);
}

function newListState<T>(initial: T): PersistedListState<T> {
  return { current: initial, loaded: false, modifiedLocally: false, inFlight: null };
}

interface ListLoader<T> {
  state: PersistedListState<T>;
  read: () => Promise<unknown>;
  // The value to take once the stored value has been read.
  settle: (stored: unknown) => T;
  show: (value: T) => void;
}

export function createPersistedLists(deps: PersistedListsDependencies): PersistedLists {
  const { setters, isIdle } = deps;
  const store = deps.store ?? preferenceStore;
  const apply = deps.applyStateUpdate ?? applyWithReactTransition;
  const now = deps.now ?? Date.now;
  const random = deps.random ?? Math.random;

  const favorites = newListState<string[]>([]);
  const recents = newListState<string[]>([]);
  const visibility = newListState<FeatureVisibility>({ ...DEFAULT_FEATURE_VISIBILITY });
  // The stored items as they stand, to write them back unchanged; the view gets what it shows of them.
  const history = newListState<StoredOptimizerHistoryItem[]>([]);
  const shownFavorites = deps.shownFavorites ?? (() => favorites.current);

  let pendingRecents: string[] | null = null;
  let recentsTimer: ReturnType<typeof setTimeout> | null = null;
  let pendingSize: number | null = null;
  let sizeTimer: ReturnType<typeof setTimeout> | null = null;
  let preloadTimer: ReturnType<typeof setTimeout> | null = null;
  let running = false;

  function load<T>(loader: ListLoader<T>, options: LoadOptions | undefined): Promise<T> {
    const { state } = loader;
    // Every change except a recorded copy marks its list loaded, so this is each list's one skip
    // condition; a recorded copy leaves the recents to be read and merged.
    if (state.loaded) return Promise.resolve(state.current);
    if (state.inFlight) return state.inFlight;
    const transition = options?.transition ?? false;
    let stored: Promise<unknown>;
    try {
      stored = loader.read();
    } catch (error) {
      stored = Promise.reject(error);
    }
    const read = stored
      .then((value) => {
        // A change that replaces the whole value (a feature switch, clearing the history) came
        // while the read was under way: the stored value is out of date and is dropped, so a
        // cleared history cannot come back and a switch keeps what the user chose.
        if (state.loaded) return state.current;
        const next = loader.settle(value);
        state.loaded = true;
        state.current = next;
        apply(() => loader.show(next), transition);
        return next;
      })
      .finally(() => {
        state.inFlight = null;
      });
    state.inFlight = read;
    return read;
  }

  const favoritesLoader: ListLoader<string[]> = {
    state: favorites,
    read: () => store.readFavorites(),
    // A toggle reads the list before it changes it, so there is never a local change to merge.
    settle: (value) => sanitizeStringList(value),
    show: (list) => setters.setFavorites(list),
  };

  const recentsLoader: ListLoader<string[]> = {
    state: recents,
    read: () => store.readRecentEmojis(),
    settle: (value) => {
      const stored = sanitizeStringList(value, RECENT_EMOJIS_LIMIT);
      if (!recents.modifiedLocally) return stored;
      const merged = mergeUnique(sanitizeStringList(recents.current, RECENT_EMOJIS_LIMIT), stored, RECENT_EMOJIS_LIMIT);
      pendingRecents = merged;
      return merged;
    },
    show: (list) => setters.setRecentEmojis(list),
  };

  const visibilityLoader: ListLoader<FeatureVisibility> = {
    state: visibility,
    read: () => store.readFeatureVisibility(),
    settle: (value) => overlayFeatureVisibility(value),
    show: (value) => setters.setFeatureVisibility(value),
  };

  const historyLoader: ListLoader<StoredOptimizerHistoryItem[]> = {
    state: history,
    read: () => store.readOptimizerHistory(),
    // A new item reads the list before it changes it, and clearing marks it read.
    settle: (value) => sanitizeOptimizerHistory(value),
    show: (items) => setters.setOptimizerHistory(items.map(shownHistoryItem)),
  };

  const loadFavorites = (options?: LoadOptions) => load(favoritesLoader, options);
  const loadRecentEmojis = (options?: LoadOptions) => load(recentsLoader, options);
  const loadFeatureVisibility = (options?: LoadOptions) => load(visibilityLoader, options);
  const loadOptimizerHistory = (options?: LoadOptions) => load(historyLoader, options);

  function cancelRecentsTimer() {
    if (recentsTimer !== null) clearTimeout(recentsTimer);
    recentsTimer = null;
  }

  function recordRecentEmoji(hexcode: string) {
    const next = [hexcode, ...recents.current.filter((code) => code !== hexcode)].slice(0, RECENT_EMOJIS_LIMIT);
    recents.modifiedLocally = true;
    recents.current = next;
    setters.setRecentEmojis(next);
    pendingRecents = next;
    cancelRecentsTimer();
    recentsTimer = setTimeout(() => void flushRecentEmojisSave(), RECENT_EMOJIS_SAVE_DELAY_MS);
  }

  // Never rejects: a failed read or write ends the flush without a retry or a report, and the
  // next recorded copy saves the whole list again.
  async function flushRecentEmojisSave(): Promise<void> {
    cancelRecentsTimer();
    const taken = pendingRecents;
    pendingRecents = null;
    if (taken === null) return;
    try {
      // Not yet read: the loader merges the stored list behind the local one.
      const list = recents.loaded ? taken : await loadRecentEmojis();
      await store.writeRecentEmojis(list);
      if (pendingRecents === list) pendingRecents = null;
    } catch {
      return;
    }
  }

  async function toggleFavorite(hexcode: string) {
    const removing = shownFavorites().includes(hexcode);
    await loadFavorites();
    // From the latest list, not the loader's answer: two toggles waiting on one read both count.
    const rest = favorites.current.filter((code) => code !== hexcode);
    const next = removing ? rest : [hexcode, ...rest];
    favorites.modifiedLocally = true;
    favorites.loaded = true;
    favorites.current = next;
    setters.setFavorites(next);
    await store.writeFavorites(next);
  }

  async function addOptimizerHistoryItem(input: string, output: string) {
    // String.prototype.trim removes exactly the page's white-space set.
    const trimmedInput = input.trim();
    const trimmedOutput = output.trim();
    if (trimmedInput === "" || trimmedOutput === "") return;
    await loadOptimizerHistory();
    const createdAt = now();
    const item: StoredOptimizerHistoryItem = {
      id: makeOptimizerHistoryId(createdAt, random()),
      input: trimmedInput,
      output: trimmedOutput,
      createdAt,
    };
    const older = history.current.filter((old) => !(old.input === trimmedInput && old.output === trimmedOutput));
    const next = [item, ...older].slice(0, OPTIMIZER_HISTORY_LIMIT);
    history.modifiedLocally = true;
    history.loaded = true;
    history.current = next;
    setters.setOptimizerHistory(next.map(shownHistoryItem));
    ignoreWriteFailure(store.writeOptimizerHistory(next));
  }

  function clearOptimizerHistory() {
    history.modifiedLocally = true;
    history.loaded = true;
    history.current = [];
    setters.setOptimizerHistory([]);
    ignoreWriteFailure(store.writeOptimizerHistory([]));
  }

  function setFeatureVisible(key: FeatureVisibilityKey, on: boolean) {
    const next: FeatureVisibility = { ...visibility.current, [key]: on };
    visibility.modifiedLocally = true;
    visibility.loaded = true;
    visibility.current = next;
    setters.setFeatureVisibility(next);
    ignoreWriteFailure(store.writeFeatureVisibility(next));
  }

  function cancelSizeTimer() {
    if (sizeTimer !== null) clearTimeout(sizeTimer);
    sizeTimer = null;
  }

  function setEmojiSize(pixels: number) {
    if (!Number.isFinite(pixels)) return;
    const size = clampEmojiSize(pixels);
    setters.setEmojiSize(size);
    pendingSize = size;
    cancelSizeTimer();
    sizeTimer = setTimeout(flushEmojiSizeSave, EMOJI_SIZE_SAVE_DELAY_MS);
  }

  function flushEmojiSizeSave() {
    cancelSizeTimer();
    const size = pendingSize;
    pendingSize = null;
    if (size !== null) ignoreWriteFailure(store.writeEmojiSize(size));
  }

  function armPreload(delay: number) {
    if (preloadTimer !== null) clearTimeout(preloadTimer);
    preloadTimer = setTimeout(preloadAttempt, delay);
  }

  function preloadAttempt() {
    preloadTimer = null;
    if (!running) return;
    if (!isIdle()) {
      armPreload(BACKGROUND_PRELOAD_RETRY_MS);
      return;
    }
    const options: LoadOptions = { transition: true };
    void Promise.allSettled([
      loadFavorites(options),
      loadRecentEmojis(options),
      loadFeatureVisibility(options),
      loadOptimizerHistory(options),
    ]).then((outcomes) => {
      // A failed read ends the preload for the run; the lists that were read keep their values.
      if (outcomes.some((outcome) => outcome.status === "rejected")) return;
      if (running && !isIdle()) armPreload(BACKGROUND_PRELOAD_RETRY_MS);
    });
  }

  function start() {
    if (running) return;
    running = true;
    armPreload(BACKGROUND_PRELOAD_DELAY_MS);
  }

  function end() {
    running = false;
    if (preloadTimer !== null) clearTimeout(preloadTimer);
    preloadTimer = null;
    cancelSizeTimer();
    pendingSize = null;
    void flushRecentEmojisSave();
  }

  return {
    loadFavorites,
    loadRecentEmojis,
    loadFeatureVisibility,
    loadOptimizerHistory,
    recordRecentEmoji,
    flushRecentEmojisSave,
    toggleFavorite,
    addOptimizerHistoryItem,
    clearOptimizerHistory,
    setFeatureVisible,
    setEmojiSize,
    flushEmojiSizeSave,
    start,
    end,
  };
}
