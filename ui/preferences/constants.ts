import type { FeatureVisibility } from "./types";

// Limits and delays of the persisted preferences, shared by the preference store, the persisted
// lists and the views that show them.

export const RECENT_EMOJIS_LIMIT = 60;
export const OPTIMIZER_HISTORY_LIMIT = 50;

// Quiet time after the last copy, and after the last size change, before the value is saved.
export const RECENT_EMOJIS_SAVE_DELAY_MS = 1_600;
export const EMOJI_SIZE_SAVE_DELAY_MS = 450;

export const DEFAULT_EMOJI_SIZE = 31;
export const MIN_EMOJI_SIZE = 24;
export const MAX_EMOJI_SIZE = 48;

// The lists are read in the background no earlier than this after start, and then only while the
// user is idle; an attempt that finds the user active tries again after the retry delay.
export const BACKGROUND_PRELOAD_DELAY_MS = 120_000;
export const BACKGROUND_PRELOAD_RETRY_MS = 15_000;

// Shared by every reader: frozen, so a new visibility is always a fresh object.
export const DEFAULT_FEATURE_VISIBILITY: Readonly<FeatureVisibility> = Object.freeze({
  recent: true,
  favorites: true,
  optimizer: true,
});
