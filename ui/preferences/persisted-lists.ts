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
import { debouncedSave, type DebouncedSave } from "./debounced-save";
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

interface PersistedList<T> {
  state: PersistedListState<T>;
  read: () => Promise<unknown>;
  write: (value: T) => Promise<unknown>;
  // The value to take once the stored value has been read: the stored value cleaned, and merged
  // with the local changes when there are any. It only computes.
  settle: (stored: unknown) => T;
  show: (value: T) => void;
  // The list's own later save, for one whose changes are saved after a quiet time.
  pendingSave?: DebouncedSave<T>;
}

export function createPersistedLists(deps: PersistedListsDependencies): PersistedLists {
  const { setters, isIdle } = deps;
  const store = deps.store ?? preferenceStore;
  const apply = deps.applyStateUpdate ?? applyWithReactTransition;
  const now = deps.now ?? Date.now;
  const random = deps.random ?? Math.random;

  // Each list's stored value, its reads and writes, and how a read value is taken and shown. The
  // history holds the stored items as they stand, to write them back unchanged; the view gets what
  // it shows of them.
  const favorites: PersistedList<string[]> = {
    state: newListState<string[]>([]),
    read: () => store.readFavorites(),
    write: (list) => store.writeFavorites(list),
    // A toggle reads the list before it changes it, so there is never a local change to merge.
    settle: (value) => sanitizeStringList(value),
    show: (list) => setters.setFavorites(list),
  };
  const recentsSave = debouncedSave<string[]>(RECENT_EMOJIS_SAVE_DELAY_MS, () => void flushRecentEmojisSave());
  const recents: PersistedList<string[]> = {
    state: newListState<string[]>([]),
    read: () => store.readRecentEmojis(),
    write: (list) => store.writeRecentEmojis(list),
    settle: (value) => {
      const stored = sanitizeStringList(value, RECENT_EMOJIS_LIMIT);
      if (!recents.state.modifiedLocally) return stored;
      return mergeUnique(sanitizeStringList(recents.state.current, RECENT_EMOJIS_LIMIT), stored, RECENT_EMOJIS_LIMIT);
    },
    show: (list) => setters.setRecentEmojis(list),
    pendingSave: recentsSave,
  };
  const visibility: PersistedList<FeatureVisibility> = {
    state: newListState<FeatureVisibility>({ ...DEFAULT_FEATURE_VISIBILITY }),
    read: () => store.readFeatureVisibility(),
    write: (value) => store.writeFeatureVisibility(value),
    settle: (value) => overlayFeatureVisibility(value),
    show: (value) => setters.setFeatureVisibility(value),
  };
  const history: PersistedList<StoredOptimizerHistoryItem[]> = {
    state: newListState<StoredOptimizerHistoryItem[]>([]),
    read: () => store.readOptimizerHistory(),
    write: (items) => store.writeOptimizerHistory(items),
    // A new item reads the list before it changes it, and clearing marks it read.
    settle: (value) => sanitizeOptimizerHistory(value),
    show: (items) => setters.setOptimizerHistory(items.map(shownHistoryItem)),
  };
  const sizeSave = debouncedSave<number>(EMOJI_SIZE_SAVE_DELAY_MS, flushEmojiSizeSave);
  const shownFavorites = deps.shownFavorites ?? (() => favorites.state.current);

  let preloadTimer: ReturnType<typeof setTimeout> | null = null;
  let running = false;

  function load<T>(list: PersistedList<T>, options: LoadOptions | undefined): Promise<T> {
    const { state } = list;
    // Every change except a recorded copy marks its list loaded, so this is each list's one skip
    // condition; a recorded copy leaves the recents to be read and merged.
    if (state.loaded) return Promise.resolve(state.current);
    if (state.inFlight) return state.inFlight;
    const transition = options?.transition ?? false;
    let stored: Promise<unknown>;
    try {
      stored = list.read();
    } catch (error) {
      stored = Promise.reject(error);
    }
    const read = stored
      .then((value) => {
        // A change that replaces the whole value (a feature switch, clearing the history) came
        // while the read was under way: the stored value is out of date and is dropped, so a
        // cleared history cannot come back and a switch keeps what the user chose.
        if (state.loaded) return state.current;
        const next = list.settle(value);
        state.loaded = true;
        state.current = next;
        // Merged with local changes, the value differs from the stored one: the next save writes it.
        if (state.modifiedLocally) list.pendingSave?.hold(next);
        apply(() => list.show(next), transition);
        return next;
      })
      .finally(() => {
        state.inFlight = null;
      });
    state.inFlight = read;
    return read;
  }

  // A change that replaces the whole value: it needs no read, and is shown and written at once.
  function replaceAndWrite<T>(list: PersistedList<T>, next: T): Promise<unknown> {
    const { state } = list;
    state.modifiedLocally = true;
    state.loaded = true;
    state.current = next;
    list.show(next);
    return list.write(next);
  }

  const loadFavorites = (options?: LoadOptions) => load(favorites, options);
  const loadRecentEmojis = (options?: LoadOptions) => load(recents, options);
  const loadFeatureVisibility = (options?: LoadOptions) => load(visibility, options);
  const loadOptimizerHistory = (options?: LoadOptions) => load(history, options);

  function recordRecentEmoji(hexcode: string) {
    const { state } = recents;
    const next = [hexcode, ...state.current.filter((code) => code !== hexcode)].slice(0, RECENT_EMOJIS_LIMIT);
    state.modifiedLocally = true;
    state.current = next;
    recents.show(next);
    recentsSave.schedule(next);
  }

  // Never rejects: a failed read or write ends the flush without a retry or a report, and the
  // next recorded copy saves the whole list again.
  async function flushRecentEmojisSave(): Promise<void> {
    const taken = recentsSave.take();
    if (taken === null) return;
    try {
      // Not yet read: the read merges the stored list behind the local one.
      const list = recents.state.loaded ? taken : await loadRecentEmojis();
      await recents.write(list);
      // The read may have held the merged list for a save: it is the one just written.
      recentsSave.release(list);
    } catch {
      return;
    }
  }

  async function toggleFavorite(hexcode: string) {
    const removing = shownFavorites().includes(hexcode);
    await loadFavorites();
    // From the latest list, not the loader's answer: two toggles waiting on one read both count.
    const rest = favorites.state.current.filter((code) => code !== hexcode);
    await replaceAndWrite(favorites, removing ? rest : [hexcode, ...rest]);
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
    const older = history.state.current.filter((old) => !(old.input === trimmedInput && old.output === trimmedOutput));
    ignoreWriteFailure(replaceAndWrite(history, [item, ...older].slice(0, OPTIMIZER_HISTORY_LIMIT)));
  }

  function clearOptimizerHistory() {
    ignoreWriteFailure(replaceAndWrite(history, []));
  }

  function setFeatureVisible(key: FeatureVisibilityKey, on: boolean) {
    ignoreWriteFailure(replaceAndWrite(visibility, { ...visibility.state.current, [key]: on }));
  }

  function setEmojiSize(pixels: number) {
    if (!Number.isFinite(pixels)) return;
    const size = clampEmojiSize(pixels);
    setters.setEmojiSize(size);
    sizeSave.schedule(size);
  }

  function flushEmojiSizeSave() {
    const size = sizeSave.take();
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
    sizeSave.drop();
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
