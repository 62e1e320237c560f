import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { emojiByHexcode, emojiCategories } from "../catalogue";
import { ANIMATED_EMOJI_DATA_PATH } from "../catalogue/animated-emoji";
import { BACKGROUND_PRELOAD_DELAY_MS, RECENT_EMOJIS_SAVE_DELAY_MS } from "../preferences/constants";
import { FakeStore, type Key } from "../preferences/persisted-lists.fixtures";
import type { FeatureVisibility, OptimizerHistoryItem } from "../preferences/types";
import { installFakeFetch, jsonResponse } from "../services/fake-fetch.fixtures";
import { installFakeHost, removeFakeHost, type FakeHost } from "../testing/fake-host";
import { restoreWebClipboard, takeAwayWebClipboard } from "../testing/web-clipboard";
import { App } from "./app";

// The host is faked at its one seam (its clipboard is the one these tests use); the persisted lists
// get a fake preference store of their own, fresh for every test.
let host: FakeHost;
const clipboardWrites = () => host.argsOf("plugin:clipboard-manager|write_text").map((args) => args.text);

// jsdom lays nothing out: sections are placed far apart so only the first category lies in the
// lazy-rendering band, and the list is 600px tall at the top of the window.
const SECTION_SPACING = 10_000;
const THUMBS_UP = emojiByHexcode.get("1F44D")!.emoji;

// The data file cut down to one emoji.
const ANIMATED_DATA = {
  smileys_emotion: [{ unicode: "😀", hexcode: "1F600", codepoint: "1f600", label: "嘿嘿", tags: ["笑脸"] }],
};

function sectionIndex(element: Element): number {
  const id = element.getAttribute("data-group-id");
  return id ? emojiCategories.findIndex((category) => category.id === id) : -1;
}

beforeEach(() => {
  host = installFakeHost();
  // A selection asks for the animated-emoji data some 700ms later; these tests do not look at it.
  installFakeFetch((url) => {
    if (url !== ANIMATED_EMOJI_DATA_PATH) throw new Error(`a request this test did not expect: ${url}`);
    return jsonResponse(ANIMATED_DATA);
  });
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    const index = sectionIndex(this);
    const top = index >= 0 ? index * SECTION_SPACING : 0;
    const height = index >= 0 ? 500 : 600;
    return { top, bottom: top + height, left: 0, right: 600, width: 600, height, x: 0, y: top, toJSON() {} } as DOMRect;
  });
  Object.defineProperty(HTMLElement.prototype, "offsetTop", {
    configurable: true,
    get(this: HTMLElement) {
      const index = sectionIndex(this);
      return index >= 0 ? 80 + index * 1_000 : this.classList.contains("emoji-list") ? 80 : 0;
    },
  });
  HTMLElement.prototype.scrollTo = vi.fn() as unknown as typeof HTMLElement.prototype.scrollTo;
});

afterEach(() => {
  cleanup();
  restoreWebClipboard();
  removeFakeHost();
  vi.unstubAllGlobals();
  delete (HTMLElement.prototype as { offsetTop?: number }).offsetTop;
  vi.restoreAllMocks();
  vi.useRealTimers();
});

function renderApp(store = new FakeStore()) {
  const user = userEvent.setup();
  const utils = render(<App store={store} />);
  return { user, store, ...utils };
}

const railButton = (label: string) => within(document.querySelector(".category-rail") as HTMLElement).getByRole("button", { name: new RegExp(label) });
const featureTab = (label: string) =>
  within(screen.getByRole("tablist", { name: "功能入口" })).getByRole("tab", { name: new RegExp(label) });
const searchBox = () => screen.getByRole("searchbox", { name: "输入关键词搜索" });
const toast = () => screen.queryByRole("status");
const sectionHead = () => document.querySelector(".section-head");
const cells = () => [...document.querySelectorAll<HTMLElement>(".emoji-cell")];
const emojiList = () => document.querySelector<HTMLElement>(".emoji-list") as HTMLElement;
const optimizerField = () => screen.getByPlaceholderText("为你的文案添加合适的emoji，请输入文案开始优化");
const historyTexts = () =>
  [...document.querySelectorAll(".optimizer-history-item")].map((card) =>
    [".optimizer-history-input", ".optimizer-history-output"].map((text) => card.querySelector(text)?.textContent),
  );

describe("the page shell", () => {
  it("starts on the first category with its grid and placeholders for the other eight", () => {
    renderApp();
    const rail = document.querySelector(".category-rail") as HTMLElement;
    expect(within(rail).getAllByRole("button").map((button) => button.textContent)).toEqual([
      "😀笑脸", "👋人物", "🌿自然", "🍎食物", "✈️旅行", "⚽活动", "💡物品", "❤️符号", "🏳️旗帜",
    ]);
    expect(railButton("笑脸")).toHaveClass("active");
    expect(document.querySelectorAll(".emoji-grid")).toHaveLength(1);
    expect(cells()).toHaveLength(171);
    const placeholders = [...document.querySelectorAll<HTMLElement>(".emoji-grid-placeholder")];
    expect(placeholders.map((p) => p.dataset.placeholderGroup)).toEqual(emojiCategories.slice(1).map((c) => c.id));
    expect(placeholders[0]).toHaveAttribute("aria-hidden", "true");
    expect(sectionHead()).toBeNull();
    expect(document.querySelector(".app-shell")).toHaveStyle({ "--emoji-size": "31px" });
    expect(searchBox()).toHaveAttribute("placeholder", "输入关键词搜索");
    expect(screen.getAllByRole("tab").map((tab) => [tab.textContent, tab.getAttribute("aria-selected")])).toEqual([
      ["🕘最近", "false"],
      ["⭐收藏", "false"],
      ["✨优化", "false"],
    ]);
  });

  it("draws emoji at the size kept in local storage", () => {
    localStorage.setItem("emojiSize", "40");
    try {
      renderApp();
      expect(document.querySelector(".app-shell")).toHaveStyle({ "--emoji-size": "40px" });
    } finally {
      localStorage.removeItem("emojiSize");
    }
  });

  it("sizes the placeholders from the measured list width", () => {
    vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(690);
    renderApp();
    const people = document.querySelector<HTMLElement>('[data-placeholder-group="people-body"]');
    expect(parseFloat(people!.style.minHeight)).toBeCloseTo(3255.78, 1);
  });

  it("titles each section with its icon, label and count", () => {
    renderApp();
    const titles = [...document.querySelectorAll(".emoji-category-title")].map((t) => t.textContent);
    expect(titles[0]).toBe("😀 笑脸171 个");
    expect(titles[5]).toBe("⚽ 活动85 个");
  });

  it("shows the clear button for blanks without leaving the tab, and the button empties only the text", async () => {
    const { user } = renderApp();
    await user.click(featureTab("收藏"));
    await user.type(searchBox(), "   ");
    expect(sectionHead()).toHaveTextContent("⭐ 我的收藏");
    await user.click(screen.getByRole("button", { name: "清空搜索" }));
    expect(searchBox()).toHaveValue("");
    expect(screen.queryByRole("button", { name: "清空搜索" })).toBeNull();
    expect(featureTab("收藏")).toHaveClass("active");
    expect(featureTab("收藏")).toHaveAttribute("aria-selected", "true");
  });
});

describe("searching", () => {
  it("shows the results head with its count, over any tab, and keeps the rail's active look", async () => {
    const { user } = renderApp();
    await user.click(featureTab("最近"));
    await user.type(searchBox(), "grinning");
    expect(sectionHead()).toHaveTextContent("🔍 搜索结果");
    expect(sectionHead()?.querySelector("span")).toHaveTextContent("10 个");
    expect(cells()).toHaveLength(10);
    expect(featureTab("最近")).not.toHaveClass("active");
    expect(featureTab("最近")).toHaveAttribute("aria-selected", "false");
    expect(cells()[0]).toHaveAttribute("title", "嘿嘿");
  });

  it("shows the empty state when nothing matches", async () => {
    const { user } = renderApp();
    await user.type(searchBox(), "zzzzqqq");
    expect(sectionHead()).toHaveTextContent("🔍 搜索结果0 个");
    expect(screen.getByText("没有匹配的 emoji")).toBeInTheDocument();
  });

  it("ends when a rail button is pressed, rendering that grid and jumping to it after two frames", async () => {
    const { user } = renderApp();
    await user.type(searchBox(), "cat");
    await user.click(railButton("活动"));
    expect(searchBox()).toHaveValue("");
    expect(railButton("活动")).toHaveClass("active");
    expect(document.querySelector('[data-group-id="activities"] .emoji-grid')).not.toBeNull();
    await waitFor(() => expect(emojiList().scrollTo).toHaveBeenCalledWith({ top: 5_000, behavior: "smooth" }));
  });
});

describe("feature tabs", () => {
  it.each([
    ["最近", "🕘 最近复制", "暂无最近复制的 emoji", "recent-tab"],
    ["收藏", "⭐ 我的收藏", "暂无收藏的 emoji", "favorite-tab"],
  ])("%s shows its head, the count 0 and its empty text", async (label, head, empty, className) => {
    const { user } = renderApp();
    await user.click(featureTab(label));
    expect(sectionHead()).toHaveTextContent(`${head}0 个`);
    expect(screen.getByText(empty)).toBeInTheDocument();
    expect(featureTab(label)).toHaveClass("active", className);
    expect(featureTab(label)).toHaveAttribute("aria-selected", "true");
    expect(document.querySelector(".emoji-list")).toBeNull();
  });

  it("gives the optimizer tab the middle column and drops the detail column", async () => {
    const { user } = renderApp();
    await user.click(featureTab("优化"));
    expect(document.querySelector(".content-grid")).toHaveClass("content-grid-no-detail");
    expect(document.querySelector(".detail-pane")).toBeNull();
    expect(document.querySelector(".emoji-section > .optimizer-page")).not.toBeNull();
    expect(document.querySelector(".section-head")).toBeNull();
    expect(document.querySelector(".category-rail")).not.toBeNull();
  });

  it.each([
    ["最近", "recentEmojis"],
    ["收藏", "favorites"],
  ] as const)("%s shows the stored list once it is read, without codes the catalogue does not know", async (label, key) => {
    const store = new FakeStore();
    store.values[key] = ["1F44D", "UNKNOWN", "1F600"];
    const { user } = renderApp(store);
    await user.click(featureTab(label));
    await waitFor(() => expect(cells().map((cell) => cell.textContent)).toEqual([THUMBS_UP, "😀"]));
    expect(sectionHead()).toHaveTextContent("2 个");
    // Read once per run: pressing the tab again answers without reading.
    await user.click(featureTab(label));
    expect(store.reads).toEqual([key]);
  });

  it("leaves the shown list alone when its read fails, and reads again on the next press", async () => {
    const store = new FakeStore();
    store.values.recentEmojis = ["1F44D"];
    store.failingReads.add("recentEmojis");
    const { user } = renderApp(store);
    await user.click(cells()[0]);
    await user.click(featureTab("最近"));
    await waitFor(() => expect(store.reads).toEqual(["recentEmojis"]));
    expect(cells().map((cell) => cell.textContent)).toEqual(["😀"]);
    store.failingReads.clear();
    await user.click(featureTab("最近"));
    // The stored list goes behind the copy made before it was read.
    await waitFor(() => expect(cells().map((cell) => cell.textContent)).toEqual(["😀", THUMBS_UP]));
  });

  it("gives way to the first category when the active tab is hidden", async () => {
    const store = new FakeStore();
    store.values.featureVisibility = { recent: true, favorites: false, optimizer: true };
    const { user } = renderApp(store);
    await user.click(featureTab("收藏"));
    await user.click(screen.getByTitle("设置"));
    await user.click(await screen.findByRole("button", { name: "返回" }));
    expect(screen.queryByRole("button", { name: /收藏/ })).toBeNull();
    expect(railButton("笑脸")).toHaveClass("active");
    expect(document.querySelector(".emoji-list")).not.toBeNull();
  });
});

describe("the optimizer page", () => {
  it("runs on while another tab and the settings view show, and shows the same state on return", async () => {
    const store = new FakeStore();
    store.values.optimizerHistory = [{ id: "1-a", input: "旧的", output: "旧的✨", createdAt: 1 }];
    const { user } = renderApp(store);
    let answer!: (response: Response) => void;
    installFakeFetch(() => new Promise<Response>((resolve) => (answer = resolve)));
    await user.click(featureTab("优化"));
    await waitFor(() => expect(historyTexts()).toEqual([["旧的", "旧的✨"]]));
    await user.type(optimizerField(), " 你好 ");
    await user.click(screen.getByRole("button", { name: "优化" }));
    expect(screen.getByRole("button", { name: "正在优化" })).toBeDisabled();

    // Away on a category while the reply is still out; it lands there.
    await user.click(railButton("人物"));
    expect(document.querySelector(".optimizer-page")).toBeNull();
    await act(async () => answer(jsonResponse({ output: "你好👋" })));
    await user.click(featureTab("优化"));
    expect(optimizerField()).toHaveValue(" 你好 ");
    expect(screen.getByRole("textbox", { name: "优化结果" })).toHaveValue("你好👋");
    expect(screen.getByRole("button", { name: "优化" })).toBeEnabled();
    expect(historyTexts()).toEqual([
      ["你好", "你好👋"],
      ["旧的", "旧的✨"],
    ]);

    // A message, then the settings view and back.
    await user.click(screen.getByRole("button", { name: "清空记录" }));
    await user.click(screen.getByTitle("设置"));
    await user.click(await screen.findByRole("button", { name: "返回" }));
    expect(optimizerField()).toHaveValue(" 你好 ");
    expect(screen.getByRole("textbox", { name: "优化结果" })).toHaveValue("你好👋");
    expect(document.querySelector(".optimizer-message")).toHaveTextContent("优化记录已清理");
    expect(screen.getByText("暂无优化记录")).toBeInTheDocument();
    // A search replaces the page; emptying the box brings it back as it was.
    await user.type(searchBox(), "cat");
    expect(document.querySelector(".optimizer-page")).toBeNull();
    await user.clear(searchBox());
    expect(optimizerField()).toHaveValue(" 你好 ");
    // Three views rendered several times over: more than the default limit on a busy machine.
  }, 20_000);
});

describe("the settings view", () => {
  it("holds only the title bar, and returning keeps the search text and the active tab", async () => {
    const store = new FakeStore();
    const { user } = renderApp(store);
    await user.click(featureTab("收藏"));
    await user.type(searchBox(), "cat");
    const releaseReads = store.holdReads();
    await user.click(screen.getByTitle("设置"));
    // The view switches only once the visibility has been read.
    expect(store.reads).toContain("featureVisibility");
    expect(searchBox()).toBeInTheDocument();
    await act(async () => releaseReads());
    expect(document.querySelector(".topbar")).toHaveClass("settings-topbar");
    expect(screen.getByText("设置")).toBeInTheDocument();
    expect(screen.queryByPlaceholderText("输入关键词搜索")).toBeNull();
    expect(document.querySelector(".content-grid")).toBeNull();
    expect(document.querySelector(".settings-fab")).toBeNull();
    await user.click(screen.getByRole("button", { name: "返回" }));
    expect(searchBox()).toHaveValue("cat");
    await user.clear(searchBox());
    expect(featureTab("收藏")).toHaveClass("active");
  });
});

describe("the rail after the browse list is built anew", () => {
  it("marks the first category, where the new list starts, back from the settings page and after a search", async () => {
    const { user } = renderApp();
    await user.click(railButton("旗帜"));
    expect(railButton("旗帜")).toHaveClass("active");
    await user.click(screen.getByTitle("设置"));
    await user.click(await screen.findByRole("button", { name: "返回" }));
    expect(railButton("笑脸")).toHaveClass("active");
    expect(document.querySelectorAll(".category-rail .active")).toHaveLength(1);

    await user.click(railButton("物品"));
    await user.type(searchBox(), "cat");
    expect(railButton("物品")).toHaveClass("active");
    await user.click(screen.getByRole("button", { name: "清空搜索" }));
    expect(railButton("笑脸")).toHaveClass("active");
  });

  it("leaves a rail press that ends a search or a feature tab on its own category", async () => {
    const { user } = renderApp();
    await user.type(searchBox(), "cat");
    await user.click(railButton("活动"));
    expect(railButton("活动")).toHaveClass("active");
    await user.click(featureTab("收藏"));
    await user.click(railButton("旗帜"));
    expect(railButton("旗帜")).toHaveClass("active");
    await waitFor(() => expect(emojiList().scrollTo).toHaveBeenCalledWith({ top: 8_000, behavior: "smooth" }));
    expect(railButton("旗帜")).toHaveClass("active");
  });
});

describe("the persisted lists", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
  });

  const shownCells = () => cells().map((cell) => cell.textContent);

  it("saves a copy 1,600 ms later, behind the recents stored before, and the Recent tab shows the saved list", async () => {
    const store = new FakeStore();
    store.values.recentEmojis = ["1F44D", "1F600"];
    renderApp(store);
    await act(async () => {
      fireEvent.click(cells()[1]);
    });
    expect(clipboardWrites()).toEqual(["😃"]);
    await act(() => vi.advanceTimersByTimeAsync(RECENT_EMOJIS_SAVE_DELAY_MS - 1));
    expect(store.reads).toEqual([]);
    expect(store.writesOf("recentEmojis")).toEqual([]);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(store.writesOf("recentEmojis")).toEqual([["1F603", "1F44D", "1F600"]]);
    await act(async () => {
      fireEvent.click(featureTab("最近"));
    });
    expect(shownCells()).toEqual(["😃", THUMBS_UP, "😀"]);
    expect(store.reads).toEqual(["recentEmojis"]);
  });

  it("hides a tab switched off in an earlier run once the idle preload reads the visibility", async () => {
    const store = new FakeStore();
    store.values.featureVisibility = { recent: true, favorites: false, optimizer: true };
    renderApp(store);
    await act(async () => {
      fireEvent.click(featureTab("收藏"));
    });
    expect(featureTab("收藏")).toHaveClass("active");
    await act(() => vi.advanceTimersByTimeAsync(BACKGROUND_PRELOAD_DELAY_MS));
    expect(store.reads).toEqual(["favorites", "recentEmojis", "featureVisibility", "optimizerHistory"]);
    expect(screen.queryByRole("button", { name: /收藏/ })).toBeNull();
    expect(railButton("笑脸")).toHaveClass("active");
  });

  it("opens the settings page with the visibility the run holds when the read fails", async () => {
    const store = new FakeStore();
    store.failingReads.add("featureVisibility");
    renderApp(store);
    await act(async () => {
      fireEvent.click(screen.getByTitle("设置"));
    });
    expect(store.reads).toEqual(["featureVisibility"]);
    expect(screen.getByRole("button", { name: "返回" })).toBeInTheDocument();
  });
});

describe("a list read late", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    installFakeFetch((url) => {
      if (url === ANIMATED_EMOJI_DATA_PATH) return jsonResponse(ANIMATED_DATA);
      return jsonResponse({ output: `${new URL(url).searchParams.get("text")} ✨` });
    });
  });

  const press = (element: Element) =>
    act(async () => {
      fireEvent.click(element);
    });
  const pass = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
  // Nothing was pressed since the start, so the first attempt finds the user idle.
  const runPreload = () => pass(BACKGROUND_PRELOAD_DELAY_MS);
  const emojiOf = (code: string) => emojiByHexcode.get(code)!.emoji;
  const heart = () => screen.getByRole("button", { name: "收藏" });

  async function copySearchResult(query: string) {
    fireEvent.change(searchBox(), { target: { value: query } });
    await press(cells()[0]);
    await act(() => vi.waitFor(() => expect(toast()).toHaveTextContent(`已复制 ${THUMBS_UP}`)));
    fireEvent.change(searchBox(), { target: { value: "" } });
  }

  async function optimize(text: string) {
    fireEvent.change(optimizerField(), { target: { value: text } });
    await press(screen.getByRole("button", { name: "优化" }));
    // The result shows before the new item waits for the history.
    await act(() => vi.waitFor(() => expect(screen.getByRole("textbox", { name: "优化结果" })).toHaveValue(`${text} ✨`)));
  }

  // What the window shows of each list, and the same taken from a stored value.
  type ListView = { shown: () => unknown; of: (stored: unknown) => unknown };
  const emojiCells: ListView = { shown: () => cells().map((cell) => cell.textContent), of: (codes) => (codes as string[]).map(emojiOf) };
  const views: Record<Exclude<Key, "emojiSize">, ListView> = {
    favorites: emojiCells,
    recentEmojis: emojiCells,
    optimizerHistory: {
      shown: () => historyTexts().map(([input]) => input),
      of: (items) => (items as OptimizerHistoryItem[]).map((item) => item.input),
    },
    featureVisibility: {
      shown: () => ["显示最近", "显示收藏", "显示优化"].map((label) => (screen.getByLabelText(label) as HTMLInputElement).checked),
      of: (value) => {
        const { recent, favorites, optimizer } = value as FeatureVisibility;
        return [recent, favorites, optimizer];
      },
    },
  };

  // Each row starts the list's read, and while it is held makes a change and presses what shows
  // the list; the window then shows what the file holds, the change included.
  it.each<[string, Exclude<Key, "emojiSize">, unknown, () => Promise<void>, unknown]>([
    [
      "a heart pressed during the Favourites tab's read",
      "favorites",
      ["1F600"],
      async () => {
        await press(cells()[2]);
        await press(featureTab("收藏"));
        await press(heart());
      },
      ["😄", "😀"],
    ],
    [
      "a heart and the Favourites tab pressed during the idle preload's read",
      "favorites",
      ["1F600"],
      async () => {
        await runPreload();
        await press(cells()[2]);
        await press(heart());
        await press(featureTab("收藏"));
      },
      ["😄", "😀"],
    ],
    [
      "a search result copied during the Recent tab's read",
      "recentEmojis",
      ["1F600"],
      async () => {
        await press(featureTab("最近"));
        await copySearchResult("thumbs up");
      },
      [THUMBS_UP, "😀"],
    ],
    [
      "a copy and the Recent tab during the idle preload's read",
      "recentEmojis",
      ["1F44D"],
      async () => {
        await runPreload();
        await press(cells()[0]);
        await press(featureTab("最近"));
      },
      ["😀", THUMBS_UP],
    ],
    [
      "a new optimizer result between two presses of the Optimizer tab during the idle preload's read",
      "optimizerHistory",
      [{ id: "1-a", input: "旧的", output: "旧的 ✨", createdAt: 1 }],
      async () => {
        await runPreload();
        await press(featureTab("优化"));
        await optimize("周末");
        await press(featureTab("优化"));
      },
      ["周末", "旧的"],
    ],
    [
      "the settings button pressed during the idle preload's read",
      "featureVisibility",
      { recent: true, favorites: false, optimizer: true },
      async () => {
        await runPreload();
        await press(screen.getByTitle("设置"));
      },
      [true, false, true],
    ],
  ])("%s", async (_, key, stored, during, want) => {
    const store = new FakeStore();
    store.values[key] = stored;
    renderApp(store);
    const releaseReads = store.holdReads();
    await during();
    // Every caller waited on the one read.
    expect(store.reads.filter((read) => read === key)).toEqual([key]);
    await act(async () => releaseReads());
    // Long enough for a copy's save.
    await pass(RECENT_EMOJIS_SAVE_DELAY_MS);
    expect(views[key].shown()).toEqual(want);
    expect(views[key].shown()).toEqual(views[key].of(store.values[key]));
  });
});

describe("the scroll spy", () => {
  it("turns a category active once its section is within 72px of the scroll position", () => {
    renderApp();
    const list = emojiList();
    // Section tops within the list: 0, 1000, 2000, ...
    list.scrollTop = 927;
    fireEvent.scroll(list);
    expect(railButton("笑脸")).toHaveClass("active");
    list.scrollTop = 928;
    fireEvent.scroll(list);
    expect(railButton("人物")).toHaveClass("active");
    list.scrollTop = 0;
    fireEvent.scroll(list);
    expect(railButton("笑脸")).toHaveClass("active");
  });

  it("stays still for 700ms after a rail press", async () => {
    const now = vi.spyOn(Date, "now").mockReturnValue(1_000_000);
    const { user } = renderApp();
    await user.click(railButton("旗帜"));
    const list = emojiList();
    list.scrollTop = 0;
    now.mockReturnValue(1_000_699);
    fireEvent.scroll(list);
    expect(railButton("旗帜")).toHaveClass("active");
    now.mockReturnValue(1_000_700);
    fireEvent.scroll(list);
    expect(railButton("笑脸")).toHaveClass("active");
  });
});

describe("copying", () => {
  async function recentsAfter(steps: (user: ReturnType<typeof userEvent.setup>) => Promise<void>) {
    const { user } = renderApp();
    await steps(user);
    await user.clear(searchBox());
    await user.click(featureTab("最近"));
    return cells().map((cell) => cell.textContent);
  }

  it.each<[string, (user: ReturnType<typeof userEvent.setup>) => Promise<void>, string[]]>([
    [
      "a cell of the category list is recorded",
      async (user) => {
        await user.click(cells()[1]);
        await user.click(cells()[0]);
      },
      ["😀", "😃"],
    ],
    [
      "a search result is recorded, also while the Recent tab is active",
      async (user) => {
        await user.click(featureTab("最近"));
        await user.type(searchBox(), "thumbs up");
        await user.click(cells()[0]);
      },
      [THUMBS_UP],
    ],
    [
      "a cell of the Recent list itself leaves the order alone",
      async (user) => {
        await user.click(cells()[0]);
        await user.click(cells()[1]);
        await user.click(featureTab("最近"));
        await user.click(cells()[1]);
        await waitFor(() => expect(toast()).toHaveTextContent("已复制 😀"));
      },
      ["😃", "😀"],
    ],
    [
      "a failed copy is never recorded",
      async (user) => {
        host.failing.clipboard = "clipboard unavailable";
        takeAwayWebClipboard();
        await user.click(cells()[0]);
        await screen.findByText("复制失败，请手动复制");
      },
      [],
    ],
  ])("%s", async (_, steps, want) => {
    expect(await recentsAfter(steps)).toEqual(want);
  });

  it("copies the cell's emoji and reports it in the toast", async () => {
    const { user } = renderApp();
    await user.click(cells()[0]);
    const status = await screen.findByRole("status");
    expect(status).toHaveTextContent("已复制 😀");
    expect(status).toHaveClass("toast");
    expect(status).toHaveAttribute("aria-live", "polite");
    expect(clipboardWrites()).toEqual(["😀"]);
  });

  it.each([
    ["Enter", "Enter"],
    ["Space", " "],
  ])("copies on %s and suppresses the key's default action", async (_, key) => {
    const { user } = renderApp();
    const cell = cells()[2];
    cell.focus();
    const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true });
    act(() => {
      cell.dispatchEvent(event);
    });
    expect(event.defaultPrevented).toBe(true);
    await waitFor(() => expect(clipboardWrites()).toEqual(["😄"]));
    // Any other key is left alone.
    await user.keyboard("a");
    expect(clipboardWrites()).toEqual(["😄"]);
  });

  it("copies the emoji of the cell pressed, in any grid and after the results change", async () => {
    const { user } = renderApp();
    await user.click(railButton("人物"));
    const secondGrid = await waitFor(() => {
      const found = [...document.querySelectorAll('[data-group-id="people-body"] .emoji-cell')];
      expect(found.length).toBeGreaterThan(0);
      return found;
    });
    await user.click(secondGrid[5]);
    await waitFor(() => expect(clipboardWrites()).toEqual([secondGrid[5].textContent]));

    await user.type(searchBox(), "grin");
    await user.type(searchBox(), "ning");
    expect(cells()).toHaveLength(10);
    await user.click(cells()[1]);
    await waitFor(() => expect(clipboardWrites()).toEqual([secondGrid[5].textContent, cells()[1].textContent]));

    // The gaps between the cells belong to no emoji.
    await user.click(document.querySelector(".emoji-grid") as HTMLElement);
    expect(clipboardWrites()).toHaveLength(2);
  });

  it("moves the focus on with Tab, leaving it to the browser", async () => {
    const { user } = renderApp();
    cells()[0].focus();
    await user.keyboard("{Tab}");
    expect(document.activeElement).toBe(cells()[1]);
    expect(clipboardWrites()).toEqual([]);
  });
});

describe("the toast", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
  });

  async function copyCell(index: number) {
    await act(async () => {
      fireEvent.click(cells()[index]);
    });
  }

  it("goes 1,600ms after the first of two equal texts", async () => {
    renderApp();
    await copyCell(0);
    expect(toast()).toHaveTextContent("已复制 😀");
    act(() => vi.advanceTimersByTime(1_000));
    await copyCell(0);
    act(() => vi.advanceTimersByTime(599));
    expect(toast()).toHaveTextContent("已复制 😀");
    act(() => vi.advanceTimersByTime(1));
    expect(toast()).toBeNull();
  });

  it("shows a new text for a full 1,600ms", async () => {
    renderApp();
    await copyCell(0);
    act(() => vi.advanceTimersByTime(1_000));
    await copyCell(1);
    expect(toast()).toHaveTextContent("已复制 😃");
    act(() => vi.advanceTimersByTime(1_599));
    expect(toast()).toHaveTextContent("已复制 😃");
    act(() => vi.advanceTimersByTime(1));
    expect(toast()).toBeNull();
  });
});
