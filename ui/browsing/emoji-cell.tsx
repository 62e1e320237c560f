import { memo, type KeyboardEvent, type MouseEvent } from "react";
import type { EmojiRecord } from "../catalogue";

export type ActivateEmoji = (record: EmojiRecord) => void;

// One emoji of any list: plain elements with no handlers of their own. The grid that holds the
// cells listens for their clicks and keys once (`EmojiGrid`), so a list of 1,790 results costs
// React two elements a cell and no component or closure per cell.
export function renderEmojiCell(record: EmojiRecord) {
  return (
    <div key={record.hexcode} className="emoji-cell" role="button" tabIndex={0} title={record.labelZh || record.labelEn}>
      <span className="emoji-symbol">{record.emoji}</span>
    </div>
  );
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
// suppressed. Memoised: a list re-renders its grid only when its records change.
export const EmojiGrid = memo(function EmojiGrid({ records, onActivate }: EmojiGridProps) {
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
  return (
    <div className="emoji-grid" onClick={onClick} onKeyDown={onKeyDown}>
      {records.map(renderEmojiCell)}
    </div>
  );
});
