import { invoke } from "./invoke";

// Everything the page asks of the machine apart from the preference store and the remote services.
// Each call goes to the host first; where the web view offers the same service itself it is the
// fallback, so a copy, a paste or a link still works when the host's side is missing or fails.
// Stateless: calls may overlap freely.

export type PlatformName = "windows" | "macos" | "desktop";

const WRITE_CLIPBOARD_TEXT = "plugin:clipboard-manager|write_text";
const READ_CLIPBOARD_TEXT = "plugin:clipboard-manager|read_text";

// Answers true once the text is on the clipboard, false when every way failed. Never rejects.
export async function copyText(text: string): Promise<boolean> {
  try {
    await invoke(WRITE_CLIPBOARD_TEXT, { text });
    return true;
  } catch {
    // The host's clipboard is missing, refused or failed: the web view's own clipboard follows.
  }
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

// Answers the clipboard's text unchanged, or "" when none can be read. Never rejects.
export async function readClipboardText(): Promise<string> {
  try {
    const text = await invoke<unknown>(READ_CLIPBOARD_TEXT, {});
    if (typeof text === "string") return text;
  } catch {
    // No host, or the clipboard holds no text: the web view's own clipboard follows.
  }
  try {
    return await navigator.clipboard.readText();
  } catch {
    return "";
  }
}

// Answers true when the link was opened, by the system opener or in a new browser window.
export async function openExternalUrl(url: string): Promise<boolean> {
  try {
    await invoke("open_external_url", { url });
    return true;
  } catch {
    return openInNewBrowsingContext(url);
  }
}

// An answer of the download that is not a path: the host broke its side of the contract.
export const INVALID_DOWNLOAD_ANSWER = "invalid_download_answer";

// Answers the saved file's full path, or rejects with the host's error text unchanged: the web
// view cannot save into the Downloads folder itself, so there is no fallback.
export async function downloadHttpsFile(url: string, filename: string): Promise<string> {
  const path = await invoke<unknown>("download_https_file", { url, filename });
  if (typeof path !== "string" || path === "") throw new Error(INVALID_DOWNLOAD_ANSWER);
  return path;
}

export function detectPlatform(): PlatformName {
  const agent = navigator.userAgent.toLowerCase();
  if (agent.includes("windows")) return "windows";
  if (agent.includes("mac os")) return "macos";
  return "desktop";
}

// Schemes whose "page" would run script in a window that shares this page's origin.
const SCRIPT_SCHEMES = new Set(["javascript:", "data:", "blob:", "vbscript:"]);

// The web view's fallback, with the effect of the window features "noopener,noreferrer": the new
// page gets no reference to ours and no referrer. Opening with those features would hide whether a
// window opened at all (the call answers null either way), so the window is opened blank, cut from
// its opener, and told to load the link itself under a no-referrer policy.
function openInNewBrowsingContext(url: string): boolean {
  let target: URL;
  try {
    target = new URL(url, window.location.href);
  } catch {
    return false;
  }
  // A blank window shares our origin, so a script link would run with this page's rights.
  if (SCRIPT_SCHEMES.has(target.protocol)) return false;
  let opened: Window | null;
  try {
    opened = window.open("about:blank", "_blank");
  } catch {
    return false;
  }
  if (!opened) return false;
  try {
    opened.opener = null;
    const doc = opened.document;
    const referrer = doc.createElement("meta");
    referrer.name = "referrer";
    referrer.content = "no-referrer";
    const refresh = doc.createElement("meta");
    refresh.httpEquiv = "refresh";
    refresh.content = `0;url=${target.href}`;
    doc.head.append(referrer, refresh);
  } catch {
    // The window opened but could not be steered: close it rather than leave a blank one behind.
    opened.close();
    return false;
  }
  return true;
}
