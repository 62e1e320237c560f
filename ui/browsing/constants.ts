// Constants of the browsing window.

export const RECENT_TAB = "recent";
export const FAVORITES_TAB = "favorites";
export const OPTIMIZER_TAB = "emoji-optimizer";

export type FeatureTabId = typeof RECENT_TAB | typeof FAVORITES_TAB | typeof OPTIMIZER_TAB;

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
export const COPY_FAILED_TOAST = "复制失败，请手动复制";
