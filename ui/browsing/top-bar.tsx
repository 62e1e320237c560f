import { Search, X } from "lucide-react";
import type { FeatureVisibility } from "../preferences/types";
import { FAVORITES_TAB, FEATURE_TAB_FLAGS, OPTIMIZER_TAB, RECENT_TAB, type FeatureTabId } from "./constants";

export type RegisterNavButton = (tabId: string, element: HTMLButtonElement | null) => void;

export function SearchBox({ query, onChange }: { query: string; onChange: (text: string) => void }) {
  return (
    <div className="search-box">
      <Search size={18} />
      {/* A text field in the search role: type="search" would add the engines' own clear button and
          decorations beside ours. */}
      <input
        type="text"
        role="searchbox"
        aria-label="输入关键词搜索"
        value={query}
        placeholder="输入关键词搜索"
        onChange={(event) => onChange(event.target.value)}
      />
      {query !== "" && (
        <button type="button" className="search-clear-button" title="清空搜索" aria-label="清空搜索" onClick={() => onChange("")}>
          <X size={15} />
        </button>
      )}
    </div>
  );
}

interface FeatureTab {
  id: FeatureTabId;
  icon: string;
  label: string;
  className: string;
}

const FEATURE_TABS: readonly FeatureTab[] = [
  { id: RECENT_TAB, icon: "🕘", label: "最近", className: "recent-tab" },
  { id: FAVORITES_TAB, icon: "⭐", label: "收藏", className: "favorite-tab" },
  { id: OPTIMIZER_TAB, icon: "✨", label: "优化", className: "optimizer-tab" },
];

interface FeatureNavProps {
  visibility: FeatureVisibility;
  activeTab: string;
  searching: boolean;
  registerButton: RegisterNavButton;
  onSelect: (tabId: FeatureTabId) => void;
}

// A feature tab is active, in look and in its selected state, only while no search overrides it.
export function FeatureNav({ visibility, activeTab, searching, registerButton, onSelect }: FeatureNavProps) {
  return (
    <div className="feature-nav" role="tablist" aria-label="功能入口">
      {FEATURE_TABS.filter((tab) => visibility[FEATURE_TAB_FLAGS[tab.id]]).map((tab) => {
        const active = activeTab === tab.id && !searching;
        return (
          <button
            key={tab.id}
            type="button"
            role="tab"
            aria-selected={active}
            className={active ? `active ${tab.className}` : tab.className}
            ref={(element) => registerButton(tab.id, element)}
            onClick={() => onSelect(tab.id)}
          >
            <span className="category-icon">{tab.icon}</span>
            <span>{tab.label}</span>
          </button>
        );
      })}
    </div>
  );
}
