import { useCallback, useEffect, useRef, type MutableRefObject } from "react";
import { IDLE_THRESHOLD_MS, type View } from "./constants";

const ACTIVITY_EVENTS = ["pointerdown", "keydown", "wheel", "touchstart", "scroll"] as const;

export interface Activity {
  markActivity(): void;
  // Never idle while the settings page shows.
  isIdle(): boolean;
}

// Tracks the last user input for work that waits until the user is idle. The first 5,000ms after
// the root view is created count as active. The window's listeners are passive, so they never
// delay scrolling or touch handling; scrolling inside the list counts through the wheel, pointer,
// touch and key events that cause it, and the page's own jumps do not count.
export function useActivity(currentView: MutableRefObject<View>): Activity {
  const lastActivityAt = useRef(Date.now());

  const markActivity = useCallback(() => {
    lastActivityAt.current = Date.now();
  }, []);

  const isIdle = useCallback(
    () => currentView.current !== "settings" && Date.now() - lastActivityAt.current >= IDLE_THRESHOLD_MS,
    [currentView],
  );

  useEffect(() => {
    const options: AddEventListenerOptions = { passive: true };
    for (const name of ACTIVITY_EVENTS) window.addEventListener(name, markActivity, options);
    return () => {
      for (const name of ACTIVITY_EVENTS) window.removeEventListener(name, markActivity, options);
    };
  }, [markActivity]);

  return { markActivity, isIdle };
}
