import { ArrowLeft, ExternalLink, LoaderCircle, RefreshCw } from "lucide-react";
import { MAX_EMOJI_SIZE, MIN_EMOJI_SIZE } from "../preferences/constants";
import type { FeatureVisibilityKey } from "../preferences/types";
import { APP_VERSION } from "../services/config";
import { openUpdateDownload, runUpdateCheck } from "./update-check";
import type { SettingsPageState } from "./use-settings-state";

// The settings view: its title bar, which the shell shows in the top bar, and the page, which takes
// the content grid's place. The page keeps no state of its own: the root view holds it
// (use-settings-state.ts) and hands it over as one object.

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

const FEATURE_SWITCHES: ReadonlyArray<{ flag: FeatureVisibilityKey; label: string }> = [
  { flag: "recent", label: "显示最近" },
  { flag: "favorites", label: "显示收藏" },
  { flag: "optimizer", label: "显示优化" },
];

const PREVIEW_EMOJI = ["😀", "🎉", "❤️"];

function InfoRow({ label, value }: { label: string; value: string }) {
  return (
    <div>
      <span>{label}</span>
      <span>{value}</span>
    </div>
  );
}

export function SettingsPage({ state }: { state: SettingsPageState }) {
  const { emojiSize, featureVisibility } = state.shown;
  const { setEmojiSize, flushEmojiSizeSave, setFeatureVisible } = state.lists;
  const { updateCheckBusy, updateInfo, updateStatus } = state;
  const updateFound = updateInfo?.hasUpdate === true;
  const latestVersion = updateInfo?.latestVersion ?? "";
  const releaseNotes = updateInfo?.releaseNotes ?? "";

  const checkForUpdate = () => void runUpdateCheck(state.platformName, state);
  const openDownload = () => void openUpdateDownload(updateInfo, state.setUpdateStatus);

  return (
    <section className="settings-page">
      <div className="settings-card">
        <div className="settings-card-head">
          <h2>显示设置</h2>
          <span>{emojiSize}px</span>
        </div>
        <label className="emoji-size-control">
          <span>Emoji 符号大小</span>
          {/* A drag or a run of arrow keys saves once, when it is released; the unit's own delay
              covers a change that ends without a release. */}
          <input
            type="range"
            min={MIN_EMOJI_SIZE}
            max={MAX_EMOJI_SIZE}
            step={1}
            value={emojiSize}
            onChange={(event) => setEmojiSize(Number(event.target.value))}
            onBlur={flushEmojiSizeSave}
            onKeyUp={flushEmojiSizeSave}
            onMouseUp={flushEmojiSizeSave}
            onTouchEnd={flushEmojiSizeSave}
          />
        </label>
        <div className="emoji-size-preview">
          {PREVIEW_EMOJI.map((emoji) => (
            <span key={emoji}>{emoji}</span>
          ))}
        </div>
        <div className="feature-toggle-list">
          {FEATURE_SWITCHES.map(({ flag, label }) => (
            <label key={flag}>
              <input
                type="checkbox"
                checked={Boolean(featureVisibility[flag])}
                onChange={(event) => setFeatureVisible(flag, event.target.checked)}
              />
              <span>{label}</span>
            </label>
          ))}
        </div>
      </div>

      <div className="settings-card">
        <div className="settings-card-head">
          <h2>版本信息</h2>
          {updateFound && <span className="status-pill">有新版本</span>}
        </div>
        <div className="settings-info-list">
          <InfoRow label="当前版本" value={APP_VERSION} />
          {updateFound && latestVersion !== "" && <InfoRow label="最新版本" value={latestVersion} />}
          {updateStatus !== "" && <InfoRow label="更新状态" value={updateStatus} />}
          {releaseNotes !== "" && <InfoRow label="更新说明" value={releaseNotes} />}
        </div>
        <div className="settings-actions">
          <button type="button" className="secondary-button" disabled={updateCheckBusy} onClick={checkForUpdate}>
            {updateCheckBusy ? <LoaderCircle size={17} className="spin" /> : <RefreshCw size={17} />}
            <span>{updateCheckBusy ? "正在检查" : "检查更新"}</span>
          </button>
          {updateFound && (
            <button type="button" className="primary-button" onClick={openDownload}>
              <ExternalLink size={17} />
              <span>立即更新</span>
            </button>
          )}
        </div>
      </div>
    </section>
  );
}
