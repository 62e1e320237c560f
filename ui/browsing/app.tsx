import { Settings } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import {
  buildSearchIndexWhenIdle,
  emojiByHexcode,
  emojiCategories,
  emojisInGroup,
  searchEmojis,
  type EmojiRecord,
} from "../catalogue";
import { OptimizerPage } from "../pages/optimizer-page";
import { SettingsPage, SettingsTitleBar } from "../pages/settings-page";
import { useOptimizerState } from "../pages/use-optimizer-state";
import { useSettingsState } from "../pages/use-settings-state";
import type { PersistedListsStore } from "../preferences/persisted-lists";
import type { FeatureVisibility } from "../preferences/types";
import { usePersistedLists } from "../preferences/use-persisted-lists";
import { copyText, detectPlatform } from "../services/platform-bridge";
import { COPY_FAILED_TOAST } from "../shared/toast-texts";
import { CategoryRail } from "./category-rail";
import {
  COPIED_TOAST_PREFIX,
  EAGER_CATEGORY_COUNT,
  FAVORITES_TAB,
  FEATURE_TAB_FLAGS,
  RECENT_TAB,
  SCROLL_SPY_SUPPRESS_MS,
  type FeatureTabId,
  type View,
} from "./constants";
import { DetailPane } from "./detail-pane";
import { deriveDisplayModes } from "./display-modes";
import { BrowseList, EmptyState, SectionHead, SimpleList, type BrowseCategory } from "./emoji-lists";
import { estimatePlaceholderHeight as estimateFor, pickActiveCategory, type SectionTop } from "./layout-measures";
import { FeatureNav, SearchBox } from "./top-bar";
import { useActivity } from "./use-activity";
import { useDetailPaneState } from "./use-detail-pane";
import { useLazyRendering, type RenderedCategories } from "./use-lazy-rendering";
import { useToastTimer } from "./use-toast-timer";

export interface CopyOptions {
  // Whether a successful copy enters the recents; true when absent.
  recordRecent?: boolean;
}

interface AppProps {
  // Where the persisted lists are kept: the preference store unless a test hands in its own.
  store?: PersistedListsStore;
}

const FIRST_CATEGORY_ID = emojiCategories[0].id;

function isTabHidden(tab: string, visibility: FeatureVisibility): boolean {
  return Object.hasOwn(FEATURE_TAB_FLAGS, tab) && !visibility[FEATURE_TAB_FLAGS[tab as FeatureTabId]];
}

function lookUpAll(codes: readonly string[]): EmojiRecord[] {
  const records: EmojiRecord[] = [];
  for (const code of codes) {
    const record = emojiByHexcode.get(code);
    if (record) records.push(record);
  }
  return records;
}

// The root view: the browsing window's own state, and the state of every other part, each held by
// its owner's hook (the persisted lists, the detail pane, the two pages), so that it lives as long
// as the window does.
export function App({ store }: AppProps) {
  const [view, setView] = useState<View>("emoji");
  const [searchQuery, setSearchQuery] = useState("");
  const [activeTab, setActiveTab] = useState<string>(FIRST_CATEGORY_ID);
  const [selectedEmoji, setSelectedEmoji] = useState<EmojiRecord | null>(null);
  const [renderedCategories, setRenderedCategories] = useState<RenderedCategories>(
    () => new Set(emojiCategories.slice(0, EAGER_CATEGORY_COUNT).map((category) => category.id)),
  );
  const [listWidth, setListWidth] = useState(0);
  const [toastText, setToastText] = useState("");

  const emojiListElement = useRef<HTMLDivElement>(null);
  const detailPaneElement = useRef<HTMLElement>(null);
  const categorySectionElements = useRef(new Map<string, HTMLDivElement>());
  const navButtonElements = useRef(new Map<string, HTMLButtonElement>());
  const scrollSpySuppressedUntil = useRef(0);
  // Set by a rail press until the browse list's next appearance or disappearance.
  const railJumpPending = useRef(false);
  const currentView = useRef<View>("emoji");
  const { markActivity, isIdle } = useActivity(currentView);

  // Created once and kept for the root view's lifetime; it is the only writer of the persisted slots.
  const { shown, setters, lists } = usePersistedLists({ store, isIdle });
  const { favorites, recentEmojis, featureVisibility, emojiSize } = shown;
  const [platformName] = useState(detectPlatform);

  // Grouped once; renders never regroup the catalogue.
  const [browseCategories] = useState<readonly BrowseCategory[]>(() =>
    emojiCategories.map((category) => ({ ...category, emojis: emojisInGroup(category.group) })),
  );
  const [categoryIds] = useState(() => browseCategories.map((category) => category.id));

  const modes = deriveDisplayModes(searchQuery, activeTab);
  const { searching, optimizerShown, favoritesShown, recentShown, browseMode } = modes;
  const browseListShown = view === "emoji" && browseMode;

  // Latest values for the stable callbacks the lists hold.
  const recentShownNow = useRef(recentShown);
  recentShownNow.current = recentShown;
  const browseModeNow = useRef(browseMode);
  browseModeNow.current = browseMode;

  const visibleEmojis = useMemo(() => {
    if (searching) return searchEmojis(searchQuery);
    if (activeTab === FAVORITES_TAB) return lookUpAll(favorites);
    if (activeTab === RECENT_TAB) return lookUpAll(recentEmojis);
    return [];
  }, [searching, searchQuery, activeTab, favorites, recentEmojis]);

  const showToast = useCallback((text: string) => setToastText(text), []);
  useToastTimer(toastText, setToastText);

  const optimizer = useOptimizerState({ shown, lists, showToast });
  const settings = useSettingsState({ shown, lists, platformName });

  const { extrasVisible, animatedEntry, downloadGif } = useDetailPaneState({
    selectedEmoji,
    settingsShown: view === "settings",
    paneElement: detailPaneElement,
    showToast,
  });

  const copyEmoji = useCallback(
    async (record: EmojiRecord, { recordRecent = true }: CopyOptions = {}) => {
      const copied = await copyText(record.emoji);
      if (copied && recordRecent) lists.recordRecentEmoji(record.hexcode);
      showToast(copied ? COPIED_TOAST_PREFIX + record.emoji : COPY_FAILED_TOAST);
    },
    [lists, showToast],
  );

  const activateEmojiCell = useCallback(
    (record: EmojiRecord) => {
      markActivity();
      setSelectedEmoji(record);
      // On the Recent list itself a copy leaves the order the user is looking at alone.
      void copyEmoji(record, { recordRecent: !recentShownNow.current });
    },
    [markActivity, copyEmoji],
  );

  const registerSection = useCallback((id: string, element: HTMLDivElement | null) => {
    if (element) categorySectionElements.current.set(id, element);
    else categorySectionElements.current.delete(id);
  }, []);

  const registerNavButton = useCallback((id: string, element: HTMLButtonElement | null) => {
    if (element) navButtonElements.current.set(id, element);
    else navButtonElements.current.delete(id);
  }, []);

  const estimatePlaceholderHeight = (count: number) => estimateFor(count, listWidth, emojiListElement.current);

  useLazyRendering({
    listShown: browseListShown,
    listElement: emojiListElement,
    sectionElements: categorySectionElements,
    categoryIds,
    renderedCategories,
    setRenderedCategories,
    setListWidth,
  });

  const updateActiveCategoryOnScroll = useCallback(() => {
    const list = emojiListElement.current;
    if (!browseModeNow.current || !list || Date.now() < scrollSpySuppressedUntil.current) return;
    const sections: SectionTop[] = [];
    for (const id of categoryIds) {
      const section = categorySectionElements.current.get(id);
      if (section) sections.push({ id, top: section.offsetTop - list.offsetTop });
    }
    const scrollTop = list.scrollTop;
    setActiveTab((current) => pickActiveCategory(sections, scrollTop, current));
  }, [categoryIds]);

  const scrollToCategory = useCallback((id: string) => {
    const list = emojiListElement.current;
    const section = categorySectionElements.current.get(id);
    if (!list || !section) return;
    list.scrollTo({ top: Math.max(section.offsetTop - list.offsetTop, 0), behavior: "smooth" });
  }, []);

  const selectCategory = useCallback(
    (id: string) => {
      scrollSpySuppressedUntil.current = Date.now() + SCROLL_SPY_SUPPRESS_MS;
      railJumpPending.current = true;
      setSearchQuery("");
      setActiveTab(id);
      setRenderedCategories((current) => (current.has(id) ? current : new Set(current).add(id)));
      // Two frames: by the second the browse list exists again and the section's grid is rendered.
      requestAnimationFrame(() => requestAnimationFrame(() => scrollToCategory(id)));
    },
    [scrollToCategory],
  );

  const selectFeatureTab = useCallback(
    async (tab: FeatureTabId) => {
      markActivity();
      setActiveTab(tab);
      setSearchQuery("");
      // The loader puts what it read into the view itself. Its answer is not stored again here:
      // a heart or a new history item that waited on the same read lands in between and would
      // be undone.
      try {
        if (tab === RECENT_TAB) await lists.loadRecentEmojis();
        else if (tab === FAVORITES_TAB) await lists.loadFavorites();
        else await lists.loadOptimizerHistory();
      } catch {
        // A list that cannot be read stays as it is shown; nothing is reported.
      }
    },
    [markActivity, lists],
  );

  const openSettings = useCallback(async () => {
    markActivity();
    try {
      // Stored again, at once: a read the idle preload started applies as a low-priority update,
      // and the switches show the stored values together with the page. Nothing changes the
      // visibility in between, as its switches are on the page this opens.
      setters.setFeatureVisibility(await lists.loadFeatureVisibility());
    } catch {
      // The settings page then shows the visibility the run already holds.
    }
    setView("settings");
  }, [markActivity, lists, setters]);

  // A feature tab switched off while active gives way to the first category; nothing scrolls.
  useEffect(() => {
    if (isTabHidden(activeTab, featureVisibility)) setActiveTab(FIRST_CATEGORY_ID);
  }, [activeTab, featureVisibility]);

  // A browse list built anew (back from the settings page, or after a search) starts at its top, so
  // the rail marks the first category, unless a rail press built it and is about to jump.
  const browseListWasShown = useRef(browseListShown);
  useEffect(() => {
    const rebuilt = browseListShown && !browseListWasShown.current;
    const jumping = railJumpPending.current;
    browseListWasShown.current = browseListShown;
    railJumpPending.current = false;
    if (rebuilt && !jumping) setActiveTab(FIRST_CATEGORY_ID);
  }, [browseListShown]);

  // Keeps the active button in sight in the horizontally scrolling tabs and narrow-window rail.
  useEffect(() => {
    navButtonElements.current.get(activeTab)?.scrollIntoView?.({ block: "nearest", inline: "center" });
  }, [activeTab]);

  useEffect(() => {
    currentView.current = view;
  }, [view]);

  useEffect(() => buildSearchIndexWhenIdle(), []);

  const shellStyle = { "--emoji-size": `${emojiSize}px` } as CSSProperties;

  function renderMiddleColumn() {
    if (optimizerShown) return <OptimizerPage state={optimizer} />;
    let title = "";
    if (searching) title = "🔍 搜索结果";
    else if (recentShown) title = "🕘 最近复制";
    else if (favoritesShown) title = "⭐ 我的收藏";
    let emptyText = "没有匹配的 emoji";
    if (recentShown) emptyText = "暂无最近复制的 emoji";
    else if (favoritesShown) emptyText = "暂无收藏的 emoji";
    return (
      <>
        {!browseMode && <SectionHead title={title} count={visibleEmojis.length} />}
        {browseMode ? (
          <BrowseList
            categories={browseCategories}
            renderedCategories={renderedCategories}
            estimatePlaceholderHeight={estimatePlaceholderHeight}
            listRef={emojiListElement}
            registerSection={registerSection}
            onScroll={updateActiveCategoryOnScroll}
            onActivate={activateEmojiCell}
          />
        ) : visibleEmojis.length > 0 ? (
          <SimpleList records={visibleEmojis} onActivate={activateEmojiCell} />
        ) : (
          <EmptyState text={emptyText} />
        )}
      </>
    );
  }

  return (
    <main className="app-shell" style={shellStyle}>
      <header className={view === "settings" ? "topbar settings-topbar" : "topbar"}>
        {view === "settings" ? (
          <SettingsTitleBar onBack={() => setView("emoji")} />
        ) : (
          <>
            <SearchBox query={searchQuery} onChange={setSearchQuery} />
            <FeatureNav
              visibility={featureVisibility}
              activeTab={activeTab}
              searching={searching}
              registerButton={registerNavButton}
              onSelect={selectFeatureTab}
            />
          </>
        )}
      </header>
      {view === "settings" ? (
        <SettingsPage state={settings} />
      ) : (
        <div className={optimizerShown ? "content-grid content-grid-no-detail" : "content-grid"}>
          <CategoryRail
            categories={emojiCategories}
            activeTab={activeTab}
            registerButton={registerNavButton}
            onSelect={selectCategory}
          />
          <section className="emoji-section">{renderMiddleColumn()}</section>
          {!optimizerShown && (
            <DetailPane
              paneRef={detailPaneElement}
              selectedEmoji={selectedEmoji}
              extrasVisible={extrasVisible}
              animatedEntry={animatedEntry}
              favorites={favorites}
              toggleFavorite={lists.toggleFavorite}
              copyEmoji={copyEmoji}
              downloadGif={downloadGif}
            />
          )}
        </div>
      )}
      {view === "emoji" && (
        <button type="button" className="settings-fab" title="设置" onClick={openSettings}>
          <Settings size={20} />
        </button>
      )}
      {toastText && (
        <div className="toast" role="status" aria-live="polite">
          {toastText}
        </div>
      )}
    </main>
  );
}
