import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { EMOJI_SIZE_SAVE_DELAY_MS } from "../preferences/constants";
import { FakeStore } from "../preferences/persisted-lists.fixtures";
import { API_BASE_URL, APP_VERSION } from "../services/config";
import { installFakeFetch, jsonResponse } from "../services/fake-fetch.fixtures";
import { App } from "./app";

// The settings page inside the root view, with the real persisted-lists unit over a fake
// preference store: where the size is saved, and what survives leaving the page.

// What the check asks: this build's version (config/version.txt), on the platform jsdom names.
const UPDATE_CHECK_URL = `${API_BASE_URL}/desktop/app/update?${new URLSearchParams({ version: APP_VERSION, platform: "desktop" })}`;

const slider = () => screen.getByRole("slider", { name: "Emoji 符号大小" });
const shellSize = () => (document.querySelector(".app-shell") as HTMLElement).style.getPropertyValue("--emoji-size");
const sizeHead = () => document.querySelector(".settings-card-head > span")?.textContent;

// Moves the slider to `value` as a drag or an arrow key does: an input event, no release.
function moveSlider(value: number) {
  act(() => {
    // React's value tracker sees a change only through the native setter.
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(slider(), String(value));
    slider().dispatchEvent(new Event("input", { bubbles: true }));
  });
}

async function openSettings() {
  await act(async () => {
    fireEvent.click(screen.getByTitle("设置"));
  });
}

function renderApp(store = new FakeStore()) {
  render(<App store={store} />);
  return store;
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe("the size slider", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
  });

  it("resizes the whole window and the head at every step, before anything is saved", async () => {
    const store = renderApp();
    await openSettings();
    expect(shellSize()).toBe("31px");
    for (const size of [32, 40, 48]) {
      moveSlider(size);
      expect(shellSize()).toBe(`${size}px`);
      expect(sizeHead()).toBe(`${size}px`);
    }
    expect(store.writesOf("emojiSize")).toEqual([]);
  });

  const release = (event: string) => () => {
    const fire = { blur: fireEvent.blur, keyUp: fireEvent.keyUp, mouseUp: fireEvent.mouseUp, touchEnd: fireEvent.touchEnd }[event]!;
    act(() => {
      fire(slider());
    });
  };

  it.each([
    ["a mouse release", release("mouseUp")],
    ["the slider losing focus", release("blur")],
    ["a key release", release("keyUp")],
    ["the end of a touch", release("touchEnd")],
  ])("saves the last size at once on %s, and only once", async (_, releaseSlider) => {
    const store = renderApp();
    await openSettings();
    moveSlider(36);
    moveSlider(37);
    releaseSlider();
    expect(store.writesOf("emojiSize")).toEqual([37]);
    await act(() => vi.advanceTimersByTimeAsync(EMOJI_SIZE_SAVE_DELAY_MS * 2));
    expect(store.writesOf("emojiSize")).toEqual([37]);
  });

  it("saves once 450 ms after the last change when nothing releases it", async () => {
    const store = renderApp();
    await openSettings();
    moveSlider(30);
    await act(() => vi.advanceTimersByTimeAsync(300));
    moveSlider(29);
    await act(() => vi.advanceTimersByTimeAsync(EMOJI_SIZE_SAVE_DELAY_MS - 1));
    expect(store.writesOf("emojiSize")).toEqual([]);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(store.writesOf("emojiSize")).toEqual([29]);
  });

  it("writes nothing on a release without a change", async () => {
    const store = renderApp();
    await openSettings();
    release("mouseUp")();
    release("keyUp")();
    await act(() => vi.advanceTimersByTimeAsync(EMOJI_SIZE_SAVE_DELAY_MS));
    expect(store.writesOf("emojiSize")).toEqual([]);
  });
});

describe("the settings page's root state", () => {
  it("keeps the answer and status of a check that finished after the page was left", async () => {
    let answer!: (response: Response) => void;
    const fake = installFakeFetch(() => new Promise<Response>((resolve) => (answer = resolve)));
    renderApp();
    await openSettings();
    fireEvent.click(screen.getByRole("button", { name: "检查更新" }));
    expect(fake.requests[0]!.url).toBe(UPDATE_CHECK_URL);
    fireEvent.click(screen.getByRole("button", { name: "返回" }));
    await act(async () => answer(jsonResponse({ code: 0, data: { hasUpdate: true, latestVersion: "0.3.0" } })));
    await openSettings();
    expect(document.querySelector(".status-pill")).toHaveTextContent("有新版本");
    expect(screen.getByText("发现新版本 0.3.0")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "检查更新" })).toBeEnabled();
    expect(screen.getByRole("button", { name: "立即更新" })).toBeInTheDocument();
  });

  it("shows the stored switches once the visibility has been read", async () => {
    const store = new FakeStore();
    store.values.featureVisibility = { recent: false, favorites: true, optimizer: false };
    renderApp(store);
    await openSettings();
    expect(screen.getAllByRole("checkbox").map((box) => (box as HTMLInputElement).checked)).toEqual([false, true, false]);
    fireEvent.click(screen.getByLabelText("显示最近"));
    expect(store.writesOf("featureVisibility")).toEqual([{ recent: true, favorites: true, optimizer: false }]);
    expect(screen.getByLabelText("显示最近")).toBeChecked();
  });
});
