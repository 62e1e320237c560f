import { ArrowLeft } from "lucide-react";
import type { FeatureVisibility, FeatureVisibilityKey } from "../preferences/types";
import type { PlatformName } from "../services/platform-bridge";
import type { UpdateInfo } from "../services/types";

// The settings view: its title bar, which the shell shows in the top bar, and the page, which takes
// the content grid's place. The page keeps no state of its own: the root view hands it the state
// it reads and writes, so the update answer and status survive leaving and re-entering the view.

// The back button is the only way back to the main view.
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

// Where the settings page goes. It has no content yet.
export function SettingsPageSlot(_: SettingsPageSlotProps) {
  return null;
}
