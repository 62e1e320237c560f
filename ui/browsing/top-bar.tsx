import { Search, X } from "lucide-react";
import type { FeatureVisibility } from "../preferences/types";
import { FAVORITES_TAB, OPTIMIZER_TAB, RECENT_TAB, type FeatureTabId } from "./constants";

export type RegisterNavButton = (tabId: string, element: HTMLButtonElement | null) => void;

export function SearchBox({ query, onChange }: { query: string; onChange: (text: string) => void }) {
  return (
    <div className="search-box">
      <Search size={18} />
      <input type="text" value={query} placeholder="输入关键词搜索" onChange={(event) => onChange(event.target.value)} />
      {query !== "" && (
        <button type="button" className="search-clear-button" title="清空搜索" aria-label="清空搜索" onClick={() => onChange("")}>
          <X size={15} />
        </button>
      )}
    </div>
  );
}

interface FeatureTab {
  flag: "recent" | "favorites" | "optimizer";
  id: FeatureTabId;
  icon: string;
  label: string;
  className: string;
}

const FEATURE_TABS: readonly FeatureTab[] = [
  { flag: "recent", id: RECENT_TAB, icon: "🕘", label: "最近", className: "recent-tab" },
  { flag: "favorites", id: FAVORITES_TAB, icon: "⭐", label: "收藏", className: "favorite-tab" },
  { flag: "optimizer", id: OPTIMIZER_TAB, icon: "✨", label: "优化", className: "optimizer-tab" },
];

interface FeatureNavProps {
  visibility: FeatureVisibility;
  activeTab: string;
  searching: boolean;
  registerButton: RegisterNavButton;
  onSelect: (tabId: FeatureTabId) => void;
}

// A feature tab carries the active look only while no search overrides it.
export function FeatureNav({ visibility, activeTab, searching, registerButton, onSelect }: FeatureNavProps) {
  return (
    <div className="feature-nav" aria-label="功能入口">
      {FEATURE_TABS.filter((tab) => visibility[tab.flag]).map((tab) => (
        <button
          key={tab.id}
          type="button"
          className={activeTab === tab.id && !searching ? `active ${tab.className}` : tab.className}
          ref={(element) => registerButton(tab.id, element)}
          onClick={() => onSelect(tab.id)}
        >
          <span className="category-icon">{tab.icon}</span>
          <span>{tab.label}</span>
        </button>
      ))}
    </div>
  );
}
