import { ClipboardPaste, Copy, LoaderCircle, X } from "lucide-react";
import { memo, useCallback, useMemo } from "react";
import type { OptimizerHistoryItem } from "../preferences/types";
import { formatTimestamp } from "./format-timestamp";
import {
  INPUT_COPIED_TOAST,
  OUTPUT_COPIED_TOAST,
  clearHistory,
  clearOptimizer,
  copyOptimizerText,
  optimizeText,
  pasteAndOptimize,
} from "./optimizer-operations";
import type { OptimizerPageState } from "./use-optimizer-state";

// The optimizer page, in the middle column while the Optimizer tab shows. It keeps no state of its
// own: the root view holds it (use-optimizer-state.ts) and hands it over as one object.

export const INPUT_PLACEHOLDER = "为你的文案添加合适的emoji，请输入文案开始优化";
export const EMPTY_HISTORY_TEXT = "暂无优化记录";

type CopyWithToast = (text: string, successToast?: string) => void;

const spinner = <LoaderCircle size={17} className="spin" />;

export function OptimizerPage({ state }: { state: OptimizerPageState }) {
  const { input, setInput, output, setOutput, busy, message, setMessage, shown, showToast, lists } = state;
  // Stable, so that a keystroke in either field leaves the history list alone.
  const copy = useCallback<CopyWithToast>(
    (text, successToast) => void copyOptimizerText(showToast, text, successToast),
    [showToast],
  );
  const onClearHistory = useCallback(() => clearHistory({ lists, setMessage }), [lists, setMessage]);

  return (
    <div className="optimizer-page">
      <div className="optimizer-field">
        <textarea value={input} placeholder={INPUT_PLACEHOLDER} onChange={(event) => setInput(event.target.value)} />
      </div>
      <div className="optimizer-actions">
        <button type="button" className="primary-button" disabled={busy} onClick={() => void optimizeText(state)}>
          {busy ? spinner : <span aria-hidden="true">✨</span>}
          <span>{busy ? "正在优化" : "优化"}</span>
        </button>
        <button type="button" className="secondary-button" disabled={busy} onClick={() => void pasteAndOptimize(state)}>
          {busy ? spinner : <ClipboardPaste size={17} />}
          <span>粘贴并优化</span>
        </button>
        <button type="button" className="secondary-button" disabled={busy} onClick={() => clearOptimizer(state)}>
          <X size={17} />
          <span>清空</span>
        </button>
      </div>
      {message !== "" && <p className="optimizer-message">{message}</p>}
      {output !== "" && (
        <div className="optimizer-result">
          <div className="optimizer-result-head">
            <span>优化结果</span>
            <button type="button" onClick={() => copy(output)}>
              <Copy size={15} />
              <span>复制</span>
            </button>
          </div>
          {/* Edits stay here and in what "复制" copies; the history keeps the service's text. */}
          <textarea
            className="optimizer-result-body"
            aria-label="优化结果"
            value={output}
            onChange={(event) => setOutput(event.target.value)}
          />
        </div>
      )}
      <OptimizerHistory history={shown.optimizerHistory} copy={copy} onClear={onClearHistory} />
    </div>
  );
}

interface HistoryCard {
  key: string;
  time: string;
  input: string;
  output: string;
}

// Keyed by `id` while it is one; a missing or repeated id falls back to the card's place, so two
// cards never share a key (React would then drop or duplicate one of them).
function historyCards(items: readonly OptimizerHistoryItem[]): HistoryCard[] {
  const keys = new Set<string>();
  return items.map((item, index) => {
    const id = item.id === undefined ? "" : `id:${item.id}`;
    const key = id !== "" && !keys.has(id) ? id : `at:${index}`;
    keys.add(key);
    return { key, time: formatTimestamp(item.createdAt), input: item.input, output: item.output };
  });
}

interface OptimizerHistoryProps {
  history: readonly OptimizerHistoryItem[];
  copy: CopyWithToast;
  onClear: () => void;
}

// Memoised: typing re-renders the page at every keystroke, and the list changes only with the history.
const OptimizerHistory = memo(function OptimizerHistory({ history, copy, onClear }: OptimizerHistoryProps) {
  const cards = useMemo(() => historyCards(history), [history]);
  return (
    <div className="optimizer-history">
      <div className="optimizer-history-head">
        <span>历史记录</span>
        {cards.length > 0 && (
          <button type="button" onClick={onClear}>
            清空记录
          </button>
        )}
      </div>
      {cards.length > 0 ? (
        <div className="optimizer-history-list">
          {cards.map((card) => (
            <div className="optimizer-history-item" key={card.key}>
              <span className="optimizer-history-time">{card.time}</span>
              <button
                type="button"
                className="optimizer-history-content"
                title="点击复制原文"
                onClick={() => copy(card.input, INPUT_COPIED_TOAST)}
              >
                <span className="optimizer-history-label">原文</span>
                <span className="optimizer-history-input">{card.input}</span>
              </button>
              <button
                type="button"
                className="optimizer-history-content"
                title="点击复制优化结果"
                onClick={() => copy(card.output, OUTPUT_COPIED_TOAST)}
              >
                <span className="optimizer-history-label">优化结果</span>
                <span className="optimizer-history-output">{card.output}</span>
              </button>
            </div>
          ))}
        </div>
      ) : (
        <div className="optimizer-history-empty">{EMPTY_HISTORY_TEXT}</div>
      )}
    </div>
  );
});
