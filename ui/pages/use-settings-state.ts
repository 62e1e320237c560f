import { useState } from "react";
import type { PersistedLists } from "../preferences/persisted-lists";
import type { ShownPreferences } from "../preferences/types";
import type { PlatformName } from "../services/platform-bridge";
import type { UpdateInfo } from "../services/types";
import type { UpdateCheckState } from "./update-check";

// What the settings page takes from the rest of the window: the persisted values as shown, the
// unit that alone changes them, and the platform the update check names.
export type SettingsLinks = {
  shown: Pick<ShownPreferences, "emojiSize" | "featureVisibility">;
  lists: Pick<PersistedLists, "setEmojiSize" | "flushEmojiSizeSave" | "setFeatureVisible">;
  platformName: PlatformName;
};

// Everything the settings page reads and writes, handed to it as one object.
export type SettingsPageState = SettingsLinks & UpdateCheckState;

// The settings page's own state, its update check's: the busy flag, the last answer and the status
// row. The root view holds it, so it survives leaving and re-entering the page.
export function useSettingsState(links: SettingsLinks): SettingsPageState {
  const [updateCheckBusy, setUpdateCheckBusy] = useState(false);
  const [updateInfo, setUpdateInfo] = useState<UpdateInfo | null>(null);
  const [updateStatus, setUpdateStatus] = useState("");
  return { ...links, updateCheckBusy, setUpdateCheckBusy, updateInfo, setUpdateInfo, updateStatus, setUpdateStatus };
}
