import { act, cleanup, render, screen } from "@testing-library/react";
import { StrictMode, type CSSProperties } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BACKGROUND_PRELOAD_DELAY_MS } from "./constants";
import type { PersistedLists } from "./persisted-lists";
import { FakeStore } from "./persisted-lists.fixtures";
import { usePersistedLists } from "./use-persisted-lists";

// A root view reduced to the persisted slots, rendering the recents and the emoji size.
function RootView({ store, isIdle, onUnit }: { store: FakeStore; isIdle: () => boolean; onUnit: (unit: PersistedLists) => void }) {
  const { shown, lists: unit } = usePersistedLists({ store, isIdle });
  const { favorites, recentEmojis, emojiSize } = shown;
  onUnit(unit);
  return (
    <main style={{ "--emoji-size": `${emojiSize}px` } as CSSProperties} data-testid="shell">
      <p aria-label="最近">{recentEmojis.join(",")}</p>
      <p aria-label="收藏">{favorites.join(",")}</p>
    </main>
  );
}

function renderRoot(options: { strict?: boolean; idle?: boolean } = {}) {
  const store = new FakeStore();
  let unit!: PersistedLists;
  const view = (
    <RootView store={store} isIdle={() => options.idle ?? false} onUnit={(created) => (unit = created)} />
  );
  const rendered = render(options.strict ? <StrictMode>{view}</StrictMode> : view);
  return { store, unit: () => unit, ...rendered };
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("usePersistedLists", () => {
  it("keeps one unit for the root view's lifetime", () => {
    const { unit, rerender, store } = renderRoot();
    let afterRerender: PersistedLists | undefined;
    rerender(<RootView store={store} isIdle={() => false} onUnit={(created) => (afterRerender = created)} />);
    expect(afterRerender).toBe(unit());
  });

  it("never lets a low-priority load override a copy recorded after it", async () => {
    const { store, unit } = renderRoot();
    store.values.recentEmojis = ["A", "B"];
    await act(async () => {
      await unit().loadRecentEmojis({ transition: true });
      unit().recordRecentEmoji("C");
      unit().recordRecentEmoji("A");
    });
    expect(screen.getByLabelText("最近")).toHaveTextContent(/^A,C,B$/);
  });

  it("shows a loaded list applied as a low-priority update", async () => {
    const { store, unit } = renderRoot();
    store.values.favorites = ["1F600", "2764-FE0F"];
    await act(async () => {
      await unit().loadFavorites({ transition: true });
    });
    expect(screen.getByLabelText("收藏")).toHaveTextContent("1F600,2764-FE0F");
  });

  it("applies the emoji size to the shell at once", () => {
    const { unit } = renderRoot();
    act(() => unit().setEmojiSize(60));
    expect(screen.getByTestId("shell").style.getPropertyValue("--emoji-size")).toBe("48px");
  });

  it("writes pending recents and drops a pending size when the root view goes away", async () => {
    const { store, unit, unmount } = renderRoot();
    act(() => {
      unit().recordRecentEmoji("1F44D");
      unit().setEmojiSize(40);
    });
    store.values.recentEmojis = ["stored"];
    unmount();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.writes).toEqual([["recentEmojis", ["1F44D", "stored"]]]);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(store.writes).toHaveLength(1);
  });

  it("still preloads in the background after strict mode's trial remount", async () => {
    const { store } = renderRoot({ strict: true, idle: true });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(BACKGROUND_PRELOAD_DELAY_MS);
    });
    expect(store.reads).toEqual(["favorites", "recentEmojis", "featureVisibility", "optimizerHistory"]);
  });
});
