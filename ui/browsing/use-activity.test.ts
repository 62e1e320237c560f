import { cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { View } from "./constants";
import { useActivity } from "./use-activity";

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(1_000_000);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function track(view: View = "emoji") {
  const currentView: { current: View } = { current: view };
  const { result, unmount } = renderHook(() => useActivity(currentView));
  return { activity: () => result.current, currentView, unmount };
}

describe("useActivity", () => {
  it("counts the first 5,000ms after creation as active", () => {
    const { activity } = track();
    vi.setSystemTime(1_004_999);
    expect(activity().isIdle()).toBe(false);
    vi.setSystemTime(1_005_000);
    expect(activity().isIdle()).toBe(true);
  });

  it.each(["pointerdown", "keydown", "wheel", "touchstart", "scroll"])("counts a %s on the window as activity", (name) => {
    const { activity } = track();
    vi.setSystemTime(1_010_000);
    window.dispatchEvent(new Event(name));
    vi.setSystemTime(1_014_999);
    expect(activity().isIdle()).toBe(false);
    vi.setSystemTime(1_015_000);
    expect(activity().isIdle()).toBe(true);
  });

  it("listens passively and stops listening when removed", () => {
    const added = vi.spyOn(window, "addEventListener");
    const { activity, unmount } = track();
    expect(added.mock.calls.map(([name, , options]) => [name, options])).toEqual(
      ["pointerdown", "keydown", "wheel", "touchstart", "scroll"].map((name) => [name, { passive: true }]),
    );
    unmount();
    vi.setSystemTime(1_010_000);
    window.dispatchEvent(new Event("keydown"));
    expect(activity().isIdle()).toBe(true);
  });

  it("never reports idle while the settings page shows", () => {
    const { activity, currentView } = track("settings");
    vi.setSystemTime(2_000_000);
    expect(activity().isIdle()).toBe(false);
    currentView.current = "emoji";
    expect(activity().isIdle()).toBe(true);
  });

  it("records a mark made by the views themselves", () => {
    const { activity } = track();
    vi.setSystemTime(1_100_000);
    activity().markActivity();
    vi.setSystemTime(1_104_000);
    expect(activity().isIdle()).toBe(false);
  });
});
