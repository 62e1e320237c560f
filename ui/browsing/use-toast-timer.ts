import { useEffect } from "react";
import { TOAST_DURATION_MS } from "./constants";

// Clears the toast 1,600ms after its text last changed. Setting the text already shown is no
// change to React, so the running timer goes on and the toast goes 1,600ms after the first of
// several equal texts; a different text cancels the timer and starts a new one.
// The timer clears only the text it was started for: a copy that answers in the moment the timer
// runs out sets its text before the page renders it, the render sees both updates, and clearing
// unconditionally would drop the new text without it ever showing.
export function useToastTimer(toastText: string, setToastText: (update: (current: string) => string) => void): void {
  useEffect(() => {
    if (!toastText) return;
    const timer = window.setTimeout(() => setToastText((current) => (current === toastText ? "" : current)), TOAST_DURATION_MS);
    return () => window.clearTimeout(timer);
  }, [toastText, setToastText]);
}
