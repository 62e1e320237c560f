import type { OptimizerHistoryItem } from "../preferences/types";

// The optimizer page, in the middle column while the Optimizer tab shows. It keeps no state of its
// own: the root view hands it the text, result, message and busy flag, so they survive tab and view
// switches for the rest of the run.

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

// Where the optimizer page goes. It has no content yet.
export function OptimizerPageSlot(_: OptimizerPageSlotProps) {
  return null;
}
