import { memo, useLayoutEffect, useRef, type KeyboardEvent, type MouseEvent } from "react";
import type { EmojiRecord } from "../catalogue";

export type ActivateEmoji = (record: EmojiRecord) => void;

let cellTemplate: HTMLDivElement | undefined;

// One emoji of any list: `div.emoji-cell` (role "button", tab index 0, title the Chinese name or
// else the English one) holding `span.emoji-symbol` with the emoji. Plain elements with no handlers
// of their own: the grid that holds the cells listens for their clicks and keys once (`EmojiGrid`).
export function renderEmojiCell(record: EmojiRecord): HTMLDivElement {
  if (!cellTemplate) {
    cellTemplate = document.createElement("div");
    cellTemplate.className = "emoji-cell";
    cellTemplate.setAttribute("role", "button");
    cellTemplate.tabIndex = 0;
    cellTemplate.title = "";
    const symbol = document.createElement("span");
    symbol.className = "emoji-symbol";
    cellTemplate.append(symbol);
  }
  const cell = cellTemplate.cloneNode(true) as HTMLDivElement;
  cell.title = record.labelZh || record.labelEn;
  (cell.firstChild as HTMLSpanElement).textContent = record.emoji;
  return cell;
}

// Every cell made so far, by hex code, for the rest of the run. A cell holds nothing but its
// record's texts, so one element serves every list that shows the record: a keystroke that turns
// the browse list into 1,790 results, or back, moves existing cells into the new grid instead of
// building them again, and React keeps no component, element or fiber per cell. A cell sits in one
// grid at a time; the lists that could share one (the browse list and a simple list) are never
// shown together.
const cellByHexcode = new Map<string, HTMLDivElement>();

function cellFor(record: EmojiRecord, grid: HTMLElement, placed: Set<Element>): HTMLDivElement {
  let cell = cellByHexcode.get(record.hexcode);
  if (!cell) {
    cell = renderEmojiCell(record);
    cellByHexcode.set(record.hexcode, cell);
  } else if (placed.has(cell) || (cell.parentNode !== grid && cell.isConnected)) {
    // The same record twice in one list, or a grid on screen that still shows it: a cell of its own.
    cell = renderEmojiCell(record);
  }
  placed.add(cell);
  return cell;
}

// Makes the grid's children exactly the records' cells, in order, moving only what changed.
function fillGrid(grid: HTMLElement, records: readonly EmojiRecord[]) {
  const placed = new Set<Element>();
  if (grid.firstChild === null) {
    // A new grid: every cell goes in with one insertion.
    const fragment = document.createDocumentFragment();
    for (const record of records) fragment.append(cellFor(record, grid, placed));
    grid.append(fragment);
    return;
  }
  let cursor: ChildNode | null = grid.firstChild;
  for (const record of records) {
    const cell = cellFor(record, grid, placed);
    if (cell === cursor) cursor = cursor.nextSibling;
    else grid.insertBefore(cell, cursor);
  }
  while (cursor) {
    const next: ChildNode | null = cursor.nextSibling;
    cursor.remove();
    cursor = next;
  }
}

// The record of the cell an event came from: the cells are the grid's children in record order,
// so a cell's position among them is its record's index.
function recordOfCell(grid: HTMLElement, target: EventTarget, records: readonly EmojiRecord[]): EmojiRecord | undefined {
  if (!(target instanceof Element)) return undefined;
  const cell = target.closest(".emoji-cell");
  if (!cell || cell.parentElement !== grid) return undefined;
  return records[Array.prototype.indexOf.call(grid.children, cell)];
}

interface EmojiGridProps {
  records: readonly EmojiRecord[];
  onActivate: ActivateEmoji;
}

// A `div.emoji-grid` with one cell per record. A click on a cell activates its record; Enter and
// Space on a focused cell do too, with their default action (scrolling the list, a second click)
// suppressed. Memoised: a list re-renders its grid only when its records change. The cells are not
// React's: they are put in before the browser paints the commit that shows the grid.
export const EmojiGrid = memo(function EmojiGrid({ records, onActivate }: EmojiGridProps) {
  const gridRef = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (gridRef.current) fillGrid(gridRef.current, records);
  }, [records]);
  const onClick = (event: MouseEvent<HTMLDivElement>) => {
    const record = recordOfCell(event.currentTarget, event.target, records);
    if (record) onActivate(record);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== "Enter" && event.key !== " ") return;
    const record = recordOfCell(event.currentTarget, event.target, records);
    if (!record) return;
    event.preventDefault();
    onActivate(record);
  };
  return <div className="emoji-grid" ref={gridRef} onClick={onClick} onKeyDown={onKeyDown} />;
});
