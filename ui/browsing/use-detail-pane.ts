import { useCallback, useEffect, useLayoutEffect, useMemo, useState, type RefObject } from "react";
import {
  buildAnimatedEmojiIndex,
  loadAnimatedEmojiData,
  normalizeEmojiCode,
  type AnimatedEmojiData,
  type AnimatedEmojiEntry,
  type EmojiRecord,
} from "../catalogue";
import { downloadHttpsFile } from "../services/platform-bridge";
import {
  ANIMATED_DATA_DELAY_MS,
  ANIMATED_DATA_FAILED_WARNING,
  EXTRAS_DELAY_MS,
  GIF_FAILED_TOAST,
  GIF_SAVED_TOAST,
} from "./constants";

interface DetailPaneStateOptions {
  selectedEmoji: EmojiRecord | null;
  // The data is never fetched while the settings page shows.
  settingsShown: boolean;
  paneElement: RefObject<HTMLElement>;
  showToast: (text: string) => void;
}

export interface DetailPaneState {
  // An emoji is selected and its extras are ready.
  extrasVisible: boolean;
  // The selection's animated version, once the data has loaded; null without one.
  animatedEntry: AnimatedEmojiEntry | null;
  downloadGif: (url: string, filename: string) => Promise<void>;
}

// The detail pane's timing and the animated-emoji data, kept by the root view rather than the pane
// so that they run on while the pane is left out (optimizer, settings) and a pane built anew finds
// the same `extrasReady`:
// - the extras show one animation frame plus EXTRAS_DELAY_MS after the selected hex code last
//   changed, and hide at once when it changes;
// - the animated-emoji data is fetched ANIMATED_DATA_DELAY_MS after the extras first show, once
//   per run, the attempt dropped as soon as the selection, `extrasReady`, the view or the data
//   changes.
export function useDetailPaneState({
  selectedEmoji,
  settingsShown,
  paneElement,
  showToast,
}: DetailPaneStateOptions): DetailPaneState {
  const [extrasReady, setExtrasReady] = useState(false);
  const [animatedEmojiData, setAnimatedEmojiData] = useState<AnimatedEmojiData | null>(null);
  const selectedHexcode = selectedEmoji?.hexcode ?? null;

  // Hidden in the very render that shows a new hex code: reset in an effect instead, the previous
  // selection's extras would be committed once with the new emoji's images, which start loading.
  const [extrasHexcode, setExtrasHexcode] = useState(selectedHexcode);
  if (extrasHexcode !== selectedHexcode) {
    setExtrasHexcode(selectedHexcode);
    setExtrasReady(false);
  }

  useLayoutEffect(() => {
    // At once, before the new emoji is painted; scrolling done by the page is not user activity.
    if (paneElement.current) paneElement.current.scrollTop = 0;
    if (selectedHexcode === null) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => setExtrasReady(true), EXTRAS_DELAY_MS);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [selectedHexcode, paneElement, setExtrasReady]);

  const dataWanted = selectedEmoji !== null && extrasReady && animatedEmojiData === null && !settingsShown;
  useEffect(() => {
    if (!dataWanted) return;
    let cancelled = false;
    const timer = setTimeout(() => {
      loadAnimatedEmojiData().then(
        (data) => {
          if (!cancelled) setAnimatedEmojiData(data);
        },
        (error: unknown) => {
          // Nothing is shown; the next selection that shows its extras tries again.
          console.warn(ANIMATED_DATA_FAILED_WARNING, error);
        },
      );
    }, ANIMATED_DATA_DELAY_MS);
    return () => {
      cancelled = true;
      clearTimeout(timer);
    };
    // Each of the four values starts a new attempt when it changes, even where `dataWanted` stays.
  }, [dataWanted, selectedEmoji, extrasReady, settingsShown, animatedEmojiData, setAnimatedEmojiData]);

  const animatedIndex = useMemo(() => buildAnimatedEmojiIndex(animatedEmojiData), [animatedEmojiData]);
  const animatedEntry = selectedHexcode === null ? null : animatedIndex.get(normalizeEmojiCode(selectedHexcode)) ?? null;

  // No busy state: every press starts a download of its own, and each reports when it ends.
  const downloadGif = useCallback(
    async (url: string, filename: string) => {
      try {
        await downloadHttpsFile(url, filename);
        showToast(GIF_SAVED_TOAST);
      } catch {
        showToast(GIF_FAILED_TOAST);
      }
    },
    [showToast],
  );

  return { extrasVisible: selectedEmoji !== null && extrasReady, animatedEntry, downloadGif };
}
