import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { emojiByHexcode } from "../catalogue";
import { FakeStore } from "../preferences/persisted-lists.fixtures";
import { installFakeFetch, jsonResponse, type FakeFetch } from "../services/fake-fetch.fixtures";
import { installFakeHost, removeFakeHost } from "../testing/fake-host";
import { App } from "./app";
import { ANIMATED_DATA_DELAY_MS, EXTRAS_DELAY_MS } from "./constants";
import { DetailPane } from "./detail-pane";

// The detail pane's timing in the root view, on fake timers and animation frames: the extras a
// frame plus 80ms after the selection settles, the animated-emoji data 600ms after that.

const GRINNING = "1F600";
const SMILEY = "1F603";
const THUMBS_UP = "1F44D";

// The data file as the page would fetch it, cut down to the one emoji the tests look up.
const ANIMATED_DATA = {
  smileys_emotion: [{ unicode: "😀", hexcode: GRINNING, codepoint: "1f600", label: "嘿嘿", tags: ["笑脸"] }],
};

let fetches: FakeFetch;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "Date"] });
  // The clipboard answers at the host's seam; copies are not what these tests look at.
  installFakeHost();
  fetches = installFakeFetch(() => jsonResponse(ANIMATED_DATA));
});

afterEach(() => {
  cleanup();
  removeFakeHost();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const pane = () => document.querySelector<HTMLElement>(".detail-pane")!;
const glyph = () => pane().querySelector(".detail-emoji")?.textContent;
const extrasShown = () => pane().querySelector(".platform-preview-section") !== null;
const animatedSection = () => pane().querySelector(".animated-emoji-section");
const dataRequests = () => fetches.requests.filter((request) => request.url === "/data/animatedEmojiData.json");

async function flush() {
  await act(async () => {
    await Promise.resolve();
  });
}

// Selects by pressing the emoji's cell in the search results, as a user would.
async function select(hexcode: string) {
  const record = emojiByHexcode.get(hexcode)!;
  fireEvent.change(screen.getByRole("searchbox", { name: "输入关键词搜索" }), { target: { value: record.labelEn } });
  const cell = [...document.querySelectorAll<HTMLElement>(".emoji-cell")].find((c) => c.textContent === record.emoji);
  await act(async () => {
    fireEvent.click(cell!);
  });
}

function advance(ms: number) {
  act(() => {
    vi.advanceTimersByTime(ms);
  });
}

function nextFrame() {
  act(() => {
    vi.advanceTimersToNextFrame();
  });
}

// From a selection to its extras: the frame, then EXTRAS_DELAY_MS.
function settle() {
  nextFrame();
  advance(EXTRAS_DELAY_MS);
}

function renderApp() {
  return render(<App store={new FakeStore()} />);
}

describe("the extras", () => {
  it("hide at once for a new selection and show one frame plus 80ms later", async () => {
    renderApp();
    await select(GRINNING);
    expect(glyph()).toBe("😀");
    expect(extrasShown()).toBe(false);
    nextFrame();
    advance(EXTRAS_DELAY_MS - 1);
    expect(extrasShown()).toBe(false);
    advance(1);
    expect(extrasShown()).toBe(true);

    await select(SMILEY);
    expect(glyph()).toBe("😃");
    expect(extrasShown()).toBe(false);
    settle();
    expect(extrasShown()).toBe(true);
  });

  it("never show for a selection that changes faster", async () => {
    renderApp();
    await select(GRINNING);
    nextFrame();
    advance(EXTRAS_DELAY_MS - 20);
    await select(SMILEY);
    expect(extrasShown()).toBe(false);
    // The first selection's timer would fire within these 79ms.
    nextFrame();
    advance(EXTRAS_DELAY_MS - 1);
    expect(extrasShown()).toBe(false);
    advance(1);
    expect(extrasShown()).toBe(true);
    expect(pane().querySelector(".platform-preview-card img")?.getAttribute("src")).toMatch(/\/apple\/1f603\.webp$/);
  });

  it("stay, with the pane's scroll position, when the selected emoji is selected again", async () => {
    renderApp();
    await select(GRINNING);
    settle();
    pane().scrollTop = 120;
    await select(GRINNING);
    expect(extrasShown()).toBe(true);
    expect(pane().scrollTop).toBe(120);
    await select(SMILEY);
    expect(pane().scrollTop).toBe(0);
  });
});

describe("the animated-emoji data", () => {
  it("is not fetched at start-up nor before a selection has shown its extras for 600ms", async () => {
    renderApp();
    advance(60_000);
    expect(fetches.requests).toEqual([]);
    await select(GRINNING);
    settle();
    advance(ANIMATED_DATA_DELAY_MS - 1);
    expect(dataRequests()).toHaveLength(0);
    advance(1);
    expect(dataRequests()).toHaveLength(1);
    expect(fetches.requests[0]!.init).toEqual({ headers: { Accept: "application/json" } });
  });

  it("shows the animated section once loaded, only for an emoji with an entry, and is never fetched again", async () => {
    renderApp();
    await select(GRINNING);
    settle();
    expect(animatedSection()).toBeNull();
    advance(ANIMATED_DATA_DELAY_MS);
    await flush();
    expect(animatedSection()?.querySelector("img")).toHaveAttribute("alt", "嘿嘿 动态 emoji");

    await select(SMILEY);
    settle();
    advance(10 * ANIMATED_DATA_DELAY_MS);
    await flush();
    expect(extrasShown()).toBe(true);
    expect(animatedSection()).toBeNull();
    expect(dataRequests()).toHaveLength(1);
  });

  it("is not fetched for a selection changed within 600ms, and is for the next one that stays", async () => {
    renderApp();
    await select(GRINNING);
    settle();
    advance(ANIMATED_DATA_DELAY_MS - 100);
    await select(THUMBS_UP);
    advance(100);
    expect(dataRequests()).toHaveLength(0);
    settle();
    advance(ANIMATED_DATA_DELAY_MS);
    expect(dataRequests()).toHaveLength(1);
  });

  it("drops an answer that arrives after the selection changed, and fetches again for the new one", async () => {
    let answer!: (response: Response) => void;
    fetches = installFakeFetch(() => new Promise<Response>((resolve) => (answer = resolve)));
    renderApp();
    await select(GRINNING);
    settle();
    advance(ANIMATED_DATA_DELAY_MS);
    expect(dataRequests()).toHaveLength(1);
    await select(SMILEY);
    answer(jsonResponse(ANIMATED_DATA));
    await flush();
    await select(GRINNING);
    settle();
    await flush();
    // The dropped answer left no data: the animated section waits for a fetch of its own.
    expect(animatedSection()).toBeNull();
    fetches = installFakeFetch(() => jsonResponse(ANIMATED_DATA));
    advance(ANIMATED_DATA_DELAY_MS);
    await flush();
    expect(dataRequests()).toHaveLength(1);
    expect(animatedSection()).not.toBeNull();
  });

  it("is not fetched while the settings page shows, and is 600ms after returning", async () => {
    renderApp();
    await select(GRINNING);
    settle();
    advance(ANIMATED_DATA_DELAY_MS - 100);
    await act(async () => {
      fireEvent.click(screen.getByTitle("设置"));
    });
    await flush();
    expect(document.querySelector(".settings-topbar")).not.toBeNull();
    expect(document.querySelector(".detail-pane")).toBeNull();
    advance(10 * ANIMATED_DATA_DELAY_MS);
    expect(dataRequests()).toHaveLength(0);

    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: /返回/ }));
    });
    // The pane is built anew with the same selection and its extras, at its top.
    expect(glyph()).toBe("😀");
    expect(extrasShown()).toBe(true);
    advance(ANIMATED_DATA_DELAY_MS - 1);
    expect(dataRequests()).toHaveLength(0);
    advance(1);
    expect(dataRequests()).toHaveLength(1);
  });

  it("after a failed fetch warns on the console, shows nothing, and tries again at the next selection", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    fetches = installFakeFetch(() => new Response("", { status: 503 }));
    renderApp();
    await select(GRINNING);
    settle();
    advance(ANIMATED_DATA_DELAY_MS);
    await flush();
    expect(warn).toHaveBeenCalledWith("动态 emoji 数据加载失败:", new Error("animated_emoji_http_503"));
    expect(animatedSection()).toBeNull();
    advance(10 * ANIMATED_DATA_DELAY_MS);
    expect(dataRequests()).toHaveLength(1);

    fetches = installFakeFetch(() => jsonResponse(ANIMATED_DATA));
    await select(SMILEY);
    await select(GRINNING);
    settle();
    advance(ANIMATED_DATA_DELAY_MS);
    await flush();
    expect(dataRequests()).toHaveLength(1);
    expect(animatedSection()).not.toBeNull();
  });
});

describe("the pane's content", () => {
  const variant = emojiByHexcode.get(THUMBS_UP)!.skins[0]!;
  const noKeywords = { ...variant, tagsEn: [], tagsZh: [] };

  function renderPane(toggleFavorite: (hexcode: string) => Promise<void>) {
    return render(
      <DetailPane
        paneRef={{ current: null }}
        selectedEmoji={noKeywords}
        extrasVisible={false}
        animatedEntry={null}
        favorites={[]}
        toggleFavorite={toggleFavorite}
        copyEmoji={async () => undefined}
        downloadGif={async () => undefined}
      />,
    );
  }

  it("shows 无 for an emoji without keywords, and a variant's English name in both places", () => {
    renderPane(async () => undefined);
    expect(document.querySelector("dd")).toHaveTextContent(/^无$/);
    expect(document.querySelector("h2")).toHaveTextContent(variant.labelEn);
    expect(document.querySelector("p")).toHaveTextContent(variant.labelEn);
  });

  it("shows nothing, nor leaves a rejection unhandled, when the favourites cannot be read for a toggle", async () => {
    vi.useRealTimers();
    const unhandled: unknown[] = [];
    const record = (reason: unknown) => unhandled.push(reason);
    process.on("unhandledRejection", record);
    try {
      // A plain function: a mock would handle the rejection itself to record how it settled.
      const toggled: string[] = [];
      const toggle = (hexcode: string) => {
        toggled.push(hexcode);
        return Promise.reject(new Error("store_get_failed"));
      };
      renderPane(toggle);
      await act(async () => {
        fireEvent.click(screen.getByRole("button", { name: "收藏" }));
      });
      await new Promise((resolve) => setTimeout(resolve, 20));
      expect(toggled).toEqual([variant.hexcode]);
      expect(unhandled).toEqual([]);
      expect(screen.getByRole("button", { name: "收藏" })).toBeInTheDocument();
      expect(screen.queryByRole("status")).toBeNull();
    } finally {
      process.off("unhandledRejection", record);
    }
  });
});
