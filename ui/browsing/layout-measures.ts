import { SCROLL_SPY_OFFSET_PX } from "./constants";

// Numbers of the list's layout that the placeholder estimate mirrors; the grid's style rules use
// the same gaps and smallest cells.
const FALLBACK_LIST_WIDTH = 520;
const LIST_HORIZONTAL_PADDING = 32;
const SMALLEST_INNER_WIDTH = 240;
const NARROW_LIST_WIDTH = 640;
const SMALLEST_PLACEHOLDER_HEIGHT = 80;

// The height a category's grid will take, from the list width and the record count alone, so the
// list's scroll height is near its final size before any grid below the first is rendered.
// `measuredWidth` is the tracked list width (0 while unknown); `element` the list, if it exists.
export function estimatePlaceholderHeight(
  count: number,
  measuredWidth: number,
  element: { clientWidth: number } | null,
): number {
  const width = measuredWidth || element?.clientWidth || FALLBACK_LIST_WIDTH;
  const inner = Math.max(width - LIST_HORIZONTAL_PADDING, SMALLEST_INNER_WIDTH);
  const narrow = width <= NARROW_LIST_WIDTH;
  const gap = narrow ? 8 : 10;
  const smallestCell = narrow ? 52 : 62;
  const columns = Math.max(Math.floor((inner + gap) / (smallestCell + gap)), 1);
  const cell = Math.max((inner - gap * (columns - 1)) / columns, smallestCell);
  const rows = Math.ceil(count / columns);
  return Math.max(rows * cell + Math.max(rows - 1, 0) * gap, SMALLEST_PLACEHOLDER_HEIGHT);
}

export interface SectionTop {
  id: string;
  // Distance of the section from the top of the list's content.
  top: number;
}

// The scroll spy's choice: the last section, in display order, whose top is at most 72px below
// the scroll position; the current tab when none qualifies.
export function pickActiveCategory(sections: readonly SectionTop[], scrollTop: number, activeTab: string): string {
  let candidate = activeTab;
  for (const section of sections) {
    if (section.top <= scrollTop + SCROLL_SPY_OFFSET_PX) candidate = section.id;
  }
  return candidate;
}
