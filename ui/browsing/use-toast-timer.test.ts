import { act, cleanup, renderHook } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useToastTimer } from "./use-toast-timer";

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function toast() {
  const { result } = renderHook(() => {
    const [text, setText] = useState("");
    useToastTimer(text, setText);
    return { text, setText };
  });
  return { text: () => result.current.text, show: (text: string) => result.current.setText(text) };
}

describe("useToastTimer", () => {
  // A copy answers on its own schedule: its text can be set in the same moment as the timer of the
  // text before it runs out, before the page has rendered the new text.
  it("shows a different text set just as the earlier text's time runs out for its own 1,600ms", () => {
    const { text, show } = toast();
    act(() => show("已复制 😀"));
    act(() => vi.advanceTimersByTime(1_599));
    act(() => {
      show("已复制 😃");
      vi.advanceTimersByTime(1);
    });
    expect(text()).toBe("已复制 😃");
    act(() => vi.advanceTimersByTime(1_599));
    expect(text()).toBe("已复制 😃");
    act(() => vi.advanceTimersByTime(1));
    expect(text()).toBe("");
  });

  it("clears the text already shown, set again in that moment, with its first timer", () => {
    const { text, show } = toast();
    act(() => show("已复制 😀"));
    act(() => vi.advanceTimersByTime(1_599));
    act(() => {
      show("已复制 😀");
      vi.advanceTimersByTime(1);
    });
    expect(text()).toBe("");
  });
});
