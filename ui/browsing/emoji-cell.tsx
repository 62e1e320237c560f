import { memo, type KeyboardEvent } from "react";
import type { EmojiRecord } from "../catalogue";

export type ActivateEmoji = (record: EmojiRecord) => void;

interface EmojiCellProps {
  record: EmojiRecord;
  onActivate: ActivateEmoji;
}

// One emoji of any list. Enter and Space act like a click; their default action (scrolling the
// list, a second click) is suppressed. Memoised: a list re-renders its cells only when they change.
export const EmojiCell = memo(function EmojiCell({ record, onActivate }: EmojiCellProps) {
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== "Enter" && event.key !== " ") return;
    event.preventDefault();
    onActivate(record);
  };
  return (
    <div
      className="emoji-cell"
      role="button"
      tabIndex={0}
      title={record.labelZh || record.labelEn}
      onClick={() => onActivate(record)}
      onKeyDown={onKeyDown}
    >
      <span className="emoji-symbol">{record.emoji}</span>
    </div>
  );
});

export function renderEmojiCell(record: EmojiRecord, onActivate: ActivateEmoji) {
  return <EmojiCell key={record.hexcode} record={record} onActivate={onActivate} />;
}
