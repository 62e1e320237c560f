import type { RefObject } from "react";
import type { EmojiRecord } from "../catalogue";

export interface DetailPaneSlotProps {
  paneRef: RefObject<HTMLElement>;
  selectedEmoji: EmojiRecord | null;
  extrasReady: boolean;
  setExtrasReady: (ready: boolean) => void;
  // The validated animated-emoji data once loaded; kept for the rest of the run.
  animatedEmojiData: unknown;
  setAnimatedEmojiData: (data: unknown) => void;
  favorites: readonly string[];
  // Adds or removes by what `favorites` holds; rejects when the favourites cannot be read.
  toggleFavorite: (hexcode: string) => Promise<void>;
  copyEmoji: (record: EmojiRecord, options?: { recordRecent?: boolean }) => Promise<void>;
}

// The detail pane's column. Its element is kept by the root view so the pane can return to its
// top; the selected emoji has no content here yet.
export function DetailPaneSlot({ paneRef }: DetailPaneSlotProps) {
  return <aside className="detail-pane" ref={paneRef} />;
}
