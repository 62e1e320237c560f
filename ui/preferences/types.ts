import type { JsonObject } from "../shared/json-object";

// Values kept in the preference store and the bookkeeping of the lists that hold them.

// Which feature tabs show. A stored value may carry members this page does not define; they are
// kept and written back with it. Member values are taken as read, without checking their type.
export interface FeatureVisibility {
  recent: boolean;
  favorites: boolean;
  optimizer: boolean;
  [member: string]: unknown;
}

export type FeatureVisibilityKey = "recent" | "favorites" | "optimizer";

// An item of the optimizer history as the store holds it: one the page made (`id`, `input`,
// `output`, `createdAt`), or whatever an older build or a hand edit left there. It is kept and
// written back as it stands; the page reads its fields only through `shownHistoryItem`.
export type StoredOptimizerHistoryItem = JsonObject;

// One optimizer result as the page shows it, read from the stored item.
export interface OptimizerHistoryItem {
  // The stored id as text, when it is a text or a number.
  id: string | undefined;
  input: string;
  output: string;
  // Milliseconds since the epoch, when the stored value is a number.
  createdAt: number | undefined;
}

// The persisted values as the window shows them: held by the root view, written only by the
// persisted-lists unit (use-persisted-lists.ts).
export interface ShownPreferences {
  favorites: string[];
  recentEmojis: string[];
  featureVisibility: FeatureVisibility;
  optimizerHistory: OptimizerHistoryItem[];
  emojiSize: number;
}

export interface LoadOptions {
  // Apply the loaded value to the shown value as a low-priority update instead of at once.
  transition?: boolean;
}

export interface PersistedListState<T> {
  // The latest value: what the next save writes and what the view is brought to show.
  current: T;
  // Read from the store in this run, or set in a way that makes reading it unnecessary.
  loaded: boolean;
  // Changed by the user in this run.
  modifiedLocally: boolean;
  // The one pending read that every caller shares.
  inFlight: Promise<T> | null;
}
