import { DEFAULT_FEATURE_VISIBILITY, RECENT_EMOJIS_LIMIT } from "../preferences/constants";
import type { FeatureVisibility, LoadOptions, OptimizerHistoryItem } from "../preferences/types";

// The seam between the root view and the unit that holds the persisted lists. The root view owns
// the shown values (its state slots) and hands the unit their setters; the views read the slots
// and change the lists only through the unit's operations.

export interface ShownListSetters {
  setFavorites(value: string[]): void;
  setRecentEmojis(value: string[]): void;
  setFeatureVisibility(value: FeatureVisibility): void;
  setOptimizerHistory(value: OptimizerHistoryItem[]): void;
  setEmojiSize(value: number): void;
}

export interface ListsUnit {
  // Each answers the list's current value and applies it to the shown value; may reject.
  loadFavorites(options?: LoadOptions): Promise<string[]>;
  loadRecentEmojis(options?: LoadOptions): Promise<string[]>;
  loadFeatureVisibility(options?: LoadOptions): Promise<FeatureVisibility>;
  loadOptimizerHistory(options?: LoadOptions): Promise<OptimizerHistoryItem[]>;
  // Puts the hex code first in the shown recents at once, without duplicates, at most 60.
  recordRecentEmoji(hexcode: string): void;
}

export interface ListsUnitContext {
  shown: ShownListSetters;
  // For work that waits until the user is idle.
  isIdle(): boolean;
}

export type CreateListsUnit = (context: ListsUnitContext) => ListsUnit;

export function withRecentFirst(list: readonly string[], hexcode: string): string[] {
  return [hexcode, ...list.filter((code) => code !== hexcode)].slice(0, RECENT_EMOJIS_LIMIT);
}

// The lists of this run only: nothing is read from or written to the preference store, so each
// loader answers what the run holds. The stored unit takes this one's place, behind the same seam.
export const createRunLists: CreateListsUnit = ({ shown }) => {
  const favorites: string[] = [];
  let recentEmojis: string[] = [];
  const featureVisibility: FeatureVisibility = { ...DEFAULT_FEATURE_VISIBILITY };
  const optimizerHistory: OptimizerHistoryItem[] = [];
  return {
    loadFavorites: async () => {
      shown.setFavorites(favorites);
      return favorites;
    },
    loadRecentEmojis: async () => {
      shown.setRecentEmojis(recentEmojis);
      return recentEmojis;
    },
    loadFeatureVisibility: async () => {
      shown.setFeatureVisibility(featureVisibility);
      return featureVisibility;
    },
    loadOptimizerHistory: async () => {
      shown.setOptimizerHistory(optimizerHistory);
      return optimizerHistory;
    },
    recordRecentEmoji: (hexcode) => {
      recentEmojis = withRecentFirst(recentEmojis, hexcode);
      shown.setRecentEmojis(recentEmojis);
    },
  };
};
