import { useState } from "react";
import type { ShownPreferences } from "../preferences/types";
import type { OptimizerRoot } from "./optimizer-operations";

// Everything the optimizer page reads and writes, handed to it as one object.
export interface OptimizerPageState extends OptimizerRoot {
  output: string;
  busy: boolean;
  message: string;
  shown: Pick<ShownPreferences, "optimizerHistory">;
}

// What the page takes from the rest of the window: the history as shown, the unit that changes
// it, and the window's toast.
export type OptimizerLinks = Pick<OptimizerPageState, "shown" | "lists" | "showToast">;

// The optimizer page's own state: the field's text, the result, the message and the busy flag.
// The root view holds it, so it survives tab and view switches for the rest of the run.
export function useOptimizerState(links: OptimizerLinks): OptimizerPageState {
  const [input, setInput] = useState("");
  const [output, setOutput] = useState("");
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState("");
  return { ...links, input, setInput, output, setOutput, busy, setBusy, message, setMessage };
}
