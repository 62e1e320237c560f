import { isBlank } from "../shared/white-space";
import { FAVORITES_TAB, OPTIMIZER_TAB, RECENT_TAB } from "./constants";

// What the middle column shows. Exactly one flag holds; a search text that is not blank overrides
// every tab, while `activeTab` keeps its value underneath.
export interface DisplayModes {
  searching: boolean;
  optimizerShown: boolean;
  favoritesShown: boolean;
  recentShown: boolean;
  browseMode: boolean;
}

export function deriveDisplayModes(searchQuery: string, activeTab: string): DisplayModes {
  const searching = !isBlank(searchQuery);
  const optimizerShown = !searching && activeTab === OPTIMIZER_TAB;
  const favoritesShown = !searching && activeTab === FAVORITES_TAB;
  const recentShown = !searching && activeTab === RECENT_TAB;
  return {
    searching,
    optimizerShown,
    favoritesShown,
    recentShown,
    browseMode: !searching && !optimizerShown && !favoritesShown && !recentShown,
  };
}
