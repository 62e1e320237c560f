import type { PersistedLists } from "../preferences/persisted-lists";
import { copyText, readClipboardText } from "../services/platform-bridge";
import { requestOptimizedText } from "../services/remote-api";
import { COPY_FAILED_TOAST } from "../shared/toast-texts";
import { isBlank, trimWhiteSpace } from "../shared/white-space";

// The optimizer page's actions. The page holds no state: each action reads and writes the root
// view's four values through the handles below, so a run that outlives the page (the user left
// the tab) still lands its result, message and history item. None of them ever rejects; every
// outcome goes to the message line or a toast.

export const EMPTY_INPUT_MESSAGE = "请输入需要优化的文字";
export const EMPTY_CLIPBOARD_MESSAGE = "剪贴板里没有可优化的文字";
export const OPTIMIZE_FAILED_MESSAGE = "优化失败，请稍后再试";
export const HISTORY_CLEARED_MESSAGE = "优化记录已清理";
// The console entry's first value; the error follows it.
export const OPTIMIZE_FAILED_LOG = "Emoji 优化失败:";

export const OUTPUT_COPIED_TOAST = "已复制优化结果";
export const INPUT_COPIED_TOAST = "已复制原文";

export interface OptimizerRoot {
  // `optimizerInput` as the page last showed it.
  input: string;
  setInput: (text: string) => void;
  setOutput: (text: string) => void;
  setBusy: (busy: boolean) => void;
  setMessage: (text: string) => void;
  showToast: (text: string) => void;
  // The persisted-lists unit; the history changes only through it.
  lists: Pick<PersistedLists, "addOptimizerHistoryItem" | "clearOptimizerHistory">;
}

/**
 * One run on text, or on the input field when no text is given. The busy flag is a plain flag,
 * not a count: with two runs under way the first to end clears it, and the disabled buttons are
 * the only guard against a further run.
 */
export async function optimizeText(root: OptimizerRoot, text?: string): Promise<void> {
  const trimmed = trimWhiteSpace(text ?? root.input);
  if (trimmed === "") {
    root.setMessage(EMPTY_INPUT_MESSAGE);
    return;
  }
  root.setBusy(true);
  root.setMessage("");
  root.setOutput("");
  try {
    const output = await requestOptimizedText(trimmed);
    // Shown before the history is touched: a history that cannot be read still shows the result.
    root.setOutput(output);
    await root.lists.addOptimizerHistoryItem(trimmed, output);
  } catch (error) {
    console.error(OPTIMIZE_FAILED_LOG, error);
    root.setMessage(OPTIMIZE_FAILED_MESSAGE);
  } finally {
    root.setBusy(false);
  }
}

/** Puts the clipboard's text, trimmed, into the input field and runs on it. */
export async function pasteAndOptimize(root: OptimizerRoot): Promise<void> {
  // No busy flag while the clipboard is read: a second press starts a second run.
  const text = trimWhiteSpace(await readClipboardText());
  if (text === "") {
    root.setMessage(EMPTY_CLIPBOARD_MESSAGE);
    return;
  }
  root.setInput(text);
  await optimizeText(root, text);
}

/** Empties the input field, the result and the message; the history stays. */
export function clearOptimizer(root: OptimizerRoot): void {
  root.setInput("");
  root.setOutput("");
  root.setMessage("");
}

/** Empties the history, asking nothing; the input field and the result stay. */
export function clearHistory(root: Pick<OptimizerRoot, "lists" | "setMessage">): void {
  root.lists.clearOptimizerHistory();
  root.setMessage(HISTORY_CLEARED_MESSAGE);
}

/** Copies text unchanged unless it is blank, then reports the outcome in a toast. */
export async function copyOptimizerText(
  showToast: (text: string) => void,
  text: string,
  successToast: string = OUTPUT_COPIED_TOAST,
): Promise<void> {
  if (isBlank(text)) return;
  const copied = await copyText(text);
  showToast(copied ? successToast : COPY_FAILED_TOAST);
}
