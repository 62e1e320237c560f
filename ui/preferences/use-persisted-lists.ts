import { useEffect, useLayoutEffect, useRef, useState } from "react";
import {
  createPersistedLists,
  type PersistedLists,
  type PersistedListsStore,
  type ShownValueSetters,
} from "./persisted-lists";

export interface PersistedListsBinding {
  // The preference store module unless a test hands in its own.
  store?: PersistedListsStore;
  // The root view's state setters; they must keep their identity (React's state setters do).
  setters: ShownValueSetters;
  isIdle: () => boolean;
  // The favourites the root view shows now.
  favorites: readonly string[];
}

// Creates the persisted-lists unit once for the lifetime of the calling root view, starts its
// background preload on mount and ends the unit on unmount.
export function usePersistedLists(binding: PersistedListsBinding): PersistedLists {
  const latest = useRef(binding);
  useLayoutEffect(() => {
    latest.current = binding;
  });
  const [unit] = useState(() =>
    createPersistedLists({
      store: binding.store,
      setters: binding.setters,
      isIdle: () => latest.current.isIdle(),
      shownFavorites: () => latest.current.favorites,
    }),
  );
  useEffect(() => {
    unit.start();
    return () => unit.end();
  }, [unit]);
  return unit;
}
