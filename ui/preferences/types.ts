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

// One optimizer result. Items read from the store are taken as they stand, so a view must cope
// with a field that is missing or of another type.
export interface OptimizerHistoryItem {
  id: string;
  input: string;
  output: string;
  createdAt: number;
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
