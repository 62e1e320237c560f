import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { DEFAULT_FEATURE_VISIBILITY } from "./constants";
import {
  createPersistedLists,
  type PersistedLists,
  type PersistedListsStore,
  type ShownValueSetters,
} from "./persisted-lists";
import { readInitialEmojiSize } from "./preference-store";
import type { FeatureVisibility, OptimizerHistoryItem, ShownPreferences } from "./types";

export interface PersistedListsBinding {
  // The preference store module unless a test hands in its own.
  store?: PersistedListsStore;
  isIdle: () => boolean;
}

export interface BoundPersistedLists {
  shown: ShownPreferences;
  // What the unit writes the shown values through. A caller may show a value it loaded at once
  // with them, where the unit would apply it as a low-priority update.
  setters: ShownValueSetters;
  lists: PersistedLists;
}

// The shown persisted values, held by the calling root view, and the persisted-lists unit that
// writes them: created once for the root view's lifetime, its background preload started on mount
// and the unit ended on unmount.
export function usePersistedLists(binding: PersistedListsBinding): BoundPersistedLists {
  const [favorites, setFavorites] = useState<string[]>([]);
  const [recentEmojis, setRecentEmojis] = useState<string[]>([]);
  const [featureVisibility, setFeatureVisibility] = useState<FeatureVisibility>(() => ({ ...DEFAULT_FEATURE_VISIBILITY }));
  const [optimizerHistory, setOptimizerHistory] = useState<OptimizerHistoryItem[]>([]);
  const [emojiSize, setEmojiSize] = useState<number>(readInitialEmojiSize);
  // React's state setters keep their identity, so the unit may hold them.
  const [setters] = useState<ShownValueSetters>(() => ({
    setFavorites,
    setRecentEmojis,
    setFeatureVisibility,
    setOptimizerHistory,
    setEmojiSize,
  }));

  const latest = useRef({ isIdle: binding.isIdle, favorites });
  useLayoutEffect(() => {
    latest.current = { isIdle: binding.isIdle, favorites };
  });
  const [lists] = useState(() =>
    createPersistedLists({
      store: binding.store,
      setters,
      isIdle: () => latest.current.isIdle(),
      shownFavorites: () => latest.current.favorites,
    }),
  );
  useEffect(() => {
    lists.start();
    return () => lists.end();
  }, [lists]);
  return { shown: { favorites, recentEmojis, featureVisibility, optimizerHistory, emojiSize }, setters, lists };
}
