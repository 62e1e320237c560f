import type { FeatureVisibilityKey } from "../preferences/types";

// Constants of the browsing window.

// The root view's two views: browsing (with the optimizer page in it) and settings.
export type View = "emoji" | "settings";

export const RECENT_TAB = "recent";
export const FAVORITES_TAB = "favorites";
export const OPTIMIZER_TAB = "emoji-optimizer";

export type FeatureTabId = typeof RECENT_TAB | typeof FAVORITES_TAB | typeof OPTIMIZER_TAB;

// The visibility switch that shows or hides each feature tab.
export const FEATURE_TAB_FLAGS: Readonly<Record<FeatureTabId, FeatureVisibilityKey>> = {
  [RECENT_TAB]: "recent",
  [FAVORITES_TAB]: "favorites",
  [OPTIMIZER_TAB]: "optimizer",
};

// Leading categories whose grids are rendered from the start; the rest render as they come near.
export const EAGER_CATEGORY_COUNT = 1;
// A section's grid is rendered once it comes within 700px above or 900px below the visible list:
// the observer's margin and the band of the immediate pass, which measures rectangles itself.
export const LAZY_RENDER_BAND_ABOVE_PX = 700;
export const LAZY_RENDER_BAND_BELOW_PX = 900;
export const LAZY_RENDER_ROOT_MARGIN = `${LAZY_RENDER_BAND_ABOVE_PX}px 0px ${LAZY_RENDER_BAND_BELOW_PX}px 0px`;

// A category turns active once its section's top is at most this far below the scroll position.
export const SCROLL_SPY_OFFSET_PX = 72;
// After a rail press the scroll spy stays still while the smooth jump runs.
export const SCROLL_SPY_SUPPRESS_MS = 700;

// A toast text is cleared this long after it last changed.
export const TOAST_DURATION_MS = 1_600;
// The user counts as idle after this long without input.
export const IDLE_THRESHOLD_MS = 5_000;

export const COPIED_TOAST_PREFIX = "已复制 ";

// The detail pane's extras appear this long after the animation frame that follows a change of the
// selected hex code; a selection that changes faster never renders them.
export const EXTRAS_DELAY_MS = 80;
// Wait between the first need of the animated-emoji data and its fetch.
export const ANIMATED_DATA_DELAY_MS = 600;

export interface PlatformPreview {
  // The platform's path segment in the preview image's address.
  readonly key: string;
  readonly label: string;
}

export const PLATFORM_PREVIEWS: readonly PlatformPreview[] = [
  { key: "apple", label: "Apple" },
  { key: "google", label: "Google" },
  { key: "x", label: "X" },
  { key: "facebook", label: "Facebook" },
  { key: "microsoft", label: "Microsoft" },
  { key: "samsung", label: "Samsung" },
  { key: "whatsapp", label: "WhatsApp" },
];

export interface GifResource {
  // The suffix of the saved file's name.
  readonly key: string;
  readonly label: string;
  // The image set's path segment in the address.
  readonly source: string;
  // The image host's processing query: it delivers a GIF although the path names a PNG.
  readonly query: string;
}

export const GIF_RESOURCES: readonly GifResource[] = [
  { key: "android", label: "安卓GIF", source: "noto", query: "imageMogr2/thumbnail/160x/format/gif" },
  { key: "apple", label: "苹果GIF", source: "apple", query: "imageMogr2/format/gif" },
];

// The saved animated emoji's file-name suffix.
export const ANIMATED_DOWNLOAD_SUFFIX = "dynamic";

export const GIF_SAVED_TOAST = "GIF已保存到下载目录";
export const GIF_FAILED_TOAST = "GIF下载失败，请稍后再试";
export const ANIMATED_DATA_FAILED_WARNING = "动态 emoji 数据加载失败:";
