import { ArrowLeft } from "lucide-react";
import type { RefObject } from "react";
import type { EmojiRecord } from "../catalogue";
import type { FeatureVisibility, FeatureVisibilityKey, OptimizerHistoryItem } from "../preferences/types";
import type { PlatformName } from "../preferences/platform-bridge";

// Places in the shell for the pages that other modules bring. The root view hands each slot the
// state it will read and write (the pages keep none of their own, so it survives tab and view
// switches); each renders what exists of its page today and nothing in place of what does not.

// The answer of an update check.
export interface UpdateInfo {
  hasUpdate: boolean;
  latestVersion: string;
  releaseNotes?: string;
  downloadUrl?: string;
}

// The settings view's title bar: the back button is the only way back to the main view.
export function SettingsTitleBar({ onBack }: { onBack: () => void }) {
  return (
    <div className="settings-titlebar">
      <button type="button" className="text-button" onClick={onBack}>
        <ArrowLeft size={18} />
        <span>返回</span>
      </button>
      <strong>设置</strong>
    </div>
  );
}

export interface SettingsPageSlotProps {
  emojiSize: number;
  featureVisibility: FeatureVisibility;
  platformName: PlatformName;
  updateCheckBusy: boolean;
  setUpdateCheckBusy: (busy: boolean) => void;
  updateInfo: UpdateInfo | null;
  setUpdateInfo: (info: UpdateInfo | null) => void;
  updateStatus: string;
  setUpdateStatus: (status: string) => void;
  // The persisted values change only through these (the persisted-lists unit).
  setEmojiSize: (pixels: number) => void;
  flushEmojiSizeSave: () => void;
  setFeatureVisible: (key: FeatureVisibilityKey, on: boolean) => void;
}

// Where the settings page goes, in place of the content grid. It has no content yet.
export function SettingsPageSlot(_: SettingsPageSlotProps) {
  return null;
}

export interface OptimizerPageSlotProps {
  input: string;
  setInput: (text: string) => void;
  output: string;
  setOutput: (text: string) => void;
  busy: boolean;
  setBusy: (busy: boolean) => void;
  message: string;
  setMessage: (text: string) => void;
  history: readonly OptimizerHistoryItem[];
  showToast: (text: string) => void;
  // The history changes only through these (the persisted-lists unit).
  addOptimizerHistoryItem: (input: string, output: string) => Promise<void>;
  clearOptimizerHistory: () => void;
}

// Where the optimizer page goes in the middle column while the Optimizer tab shows. No content yet.
export function OptimizerPageSlot(_: OptimizerPageSlotProps) {
  return null;
}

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
