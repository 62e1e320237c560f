import { useEffect } from "react";
import { TOAST_DURATION_MS } from "./constants";

// Clears the toast 1,600ms after its text last changed. Setting the text already shown is no
// change to React, so the running timer goes on and the toast goes 1,600ms after the first of
// several equal texts; a different text cancels the timer and starts a new one.
export function useToastTimer(toastText: string, setToastText: (text: string) => void): void {
  useEffect(() => {
    if (!toastText) return;
    const timer = window.setTimeout(() => setToastText(""), TOAST_DURATION_MS);
    return () => window.clearTimeout(timer);
  }, [toastText, setToastText]);
}
