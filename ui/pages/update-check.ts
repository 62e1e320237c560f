import { shownText } from "../services/bounded-fetch";
import { APP_VERSION } from "../services/config";
import { openExternalUrl } from "../services/platform-bridge";
import { checkForUpdate } from "../services/remote-api";
import type { UpdateInfo } from "../services/types";

// The settings page's update check and the opening of the newer version's download page. Both are
// event handlers: they report on the status row and never reject to their caller.

export const UP_TO_DATE = "当前已是最新版本";
export const NEW_VERSION_FOUND = "发现新版本";
export const CHECK_FAILED = "检查更新失败";
export const DOWNLOAD_URL_MISSING = "下载地址暂不可用";
export const DOWNLOAD_OPEN_FAILED = "无法打开下载地址";
// A reply that succeeded without a payload: the check failed, and nothing of an answer is kept.
export const NO_UPDATE_INFO = "no_update_info";

// The message of a failed check, as the service layer gave it (the service's `msg` among them).
function failureText(error: unknown): string {
  if (error instanceof Error && error.message !== "") return shownText(error.message);
  if (typeof error === "string" && error !== "") return shownText(error);
  return CHECK_FAILED;
}

export interface UpdateCheckSetters {
  setUpdateCheckBusy: (busy: boolean) => void;
  setUpdateInfo: (info: UpdateInfo | null) => void;
  setUpdateStatus: (status: string) => void;
}

// The check's state as the settings page shows it: a check under way, the last answer, the status.
export interface UpdateCheckState extends UpdateCheckSetters {
  updateCheckBusy: boolean;
  updateInfo: UpdateInfo | null;
  updateStatus: string;
}

/** Asks the update service about this version on platformName and shows its answer. */
export async function runUpdateCheck(platformName: string, state: UpdateCheckSetters): Promise<void> {
  state.setUpdateCheckBusy(true);
  state.setUpdateStatus("");
  try {
    const answer = await checkForUpdate(APP_VERSION, platformName);
    if (answer === null) {
      state.setUpdateInfo(null);
      throw new Error(NO_UPDATE_INFO);
    }
    state.setUpdateInfo(answer);
    if (answer.hasUpdate) {
      const version = answer.latestVersion;
      state.setUpdateStatus(version === "" ? NEW_VERSION_FOUND : `${NEW_VERSION_FOUND} ${version}`);
    } else {
      state.setUpdateStatus(UP_TO_DATE);
    }
  } catch (error) {
    // The last successful answer stays, with its pill, rows and download button.
    state.setUpdateStatus(failureText(error));
  } finally {
    state.setUpdateCheckBusy(false);
  }
}

/** Opens the answer's download page; the status row changes only when that is not possible. */
export async function openUpdateDownload(
  info: UpdateInfo | null,
  setUpdateStatus: (status: string) => void,
): Promise<void> {
  if (info === null || info.downloadUrl === "") {
    setUpdateStatus(DOWNLOAD_URL_MISSING);
    return;
  }
  if (!(await openExternalUrl(info.downloadUrl))) setUpdateStatus(DOWNLOAD_OPEN_FAILED);
}
