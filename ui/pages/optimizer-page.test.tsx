import { act, cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useEffect, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { createPersistedLists } from "../preferences/persisted-lists";
import { FakeStore } from "../preferences/persisted-lists.fixtures";
import type { OptimizerHistoryItem } from "../preferences/types";
import { MAX_REPLY_BYTES } from "../services/bounded-fetch";
import { installFakeFetch, jsonResponse, redirectedResponse, type FakeFetch } from "../services/fake-fetch.fixtures";
import { MAX_OUTPUT_LENGTH, OPTIMIZER_TIME_LIMIT_MS } from "../services/remote-api";
import { installFakeHost, removeFakeHost, type FakeHost } from "../testing/fake-host";
import { restoreWebClipboard, takeAwayWebClipboard } from "../testing/web-clipboard";
import { OptimizerPage } from "./optimizer-page";
import { useOptimizerState } from "./use-optimizer-state";

// Each case drives several renders through user events; on a machine busy with other builds that
// can take longer than the default 5 s, and a case cut off there would type into the next one.
vi.setConfig({ testTimeout: 20_000 });

// The page under a stand-in for the root view: the page's state held by the root view's own hook,
// the history shown through the real persisted-lists unit over a fake preference store. The host is
// faked at its one seam (its clipboard is the one these tests use), the optimizer service at the
// global fetch.

let host: FakeHost;
const clipboardWrites = () => host.argsOf("plugin:clipboard-manager|write_text").map((args) => args.text);
let consoleError: MockInstance<typeof console.error>;
function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((res) => {
    resolve = res;
  });
  return { promise, resolve };
}

beforeEach(() => {
  host = installFakeHost({ clipboard: "" });
  // Recorded, not printed: the failure cases log on purpose.
  consoleError = vi.spyOn(console, "error").mockImplementation(noop);
});

afterEach(() => {
  vi.useRealTimers();
  cleanup();
  restoreWebClipboard();
  removeFakeHost();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const noop = () => undefined;

function TestRoot({ store }: { store: FakeStore }) {
  const [history, setHistory] = useState<OptimizerHistoryItem[]>([]);
  const [toast, setToast] = useState("");
  const [lists] = useState(() =>
    createPersistedLists({
      store,
      setters: {
        setOptimizerHistory: setHistory,
        setFavorites: noop,
        setRecentEmojis: noop,
        setFeatureVisibility: noop,
        setEmojiSize: noop,
      },
      isIdle: () => false,
    }),
  );
  const state = useOptimizerState({ shown: { optimizerHistory: history }, lists, showToast: setToast });
  // As a press on the Optimizer tab does: the unit shows what it read through the setter.
  useEffect(() => {
    lists.loadOptimizerHistory().catch(noop);
  }, [lists]);
  return (
    <>
      <OptimizerPage state={state} />
      {toast && <div className="toast">{toast}</div>}
    </>
  );
}

async function renderPage(store = new FakeStore()) {
  const user = userEvent.setup();
  render(<TestRoot store={store} />);
  // The history's first read has been applied.
  await waitFor(() => expect(store.reads).toContain("optimizerHistory"));
  await act(async () => undefined);
  return { user, store };
}

// The service's reply for a text: the text with a sparkle, as a real reply would add emoji.
function replyWithSparkle(): FakeFetch {
  return installFakeFetch(() => jsonResponse({ output: "✨ done ✨" }));
}

const inputField = () => screen.getByPlaceholderText<HTMLTextAreaElement>("为你的文案添加合适的emoji，请输入文案开始优化");
const resultField = () => screen.queryByRole("textbox", { name: "优化结果" });
const optimizeButton = () => screen.getByRole("button", { name: /^(优化|正在优化)$/ });
const pasteButton = () => screen.getByRole("button", { name: "粘贴并优化" });
const clearButton = () => screen.getByRole("button", { name: "清空" });
const actionButtons = () => [optimizeButton(), pasteButton(), clearButton()];
const message = () => document.querySelector(".optimizer-message");
const toast = () => document.querySelector(".toast");
const cards = () => [...document.querySelectorAll<HTMLElement>(".optimizer-history-item")];
const cardTexts = () =>
  cards().map((card) =>
    [...card.querySelectorAll(".optimizer-history-time, .optimizer-history-input, .optimizer-history-output")].map(
      (element) => element.textContent,
    ),
  );
const sentTexts = (fake: FakeFetch) => fake.requests.map((request) => new URL(request.url).searchParams.get("text"));
const optimizerLogs = () => consoleError.mock.calls.filter(([first]) => first === "Emoji 优化失败:");

type User = ReturnType<typeof userEvent.setup>;

// Replaces the field's text the way a paste does: one input event, however long the text.
async function enter(user: User, field: HTMLTextAreaElement, text: string) {
  field.focus();
  field.setSelectionRange(0, field.value.length);
  if (text === "") await user.keyboard("{Delete}");
  else await user.paste(text);
}

async function optimize(user: User, text: string) {
  await enter(user, inputField(), text);
  await user.click(optimizeButton());
  await waitFor(() => expect(optimizeButton()).toBeEnabled());
}

describe("optimizeText", () => {
  it.each([
    ["nothing", ""],
    ["spaces and line breaks", "   \n\n  "],
    ["the page's wider white space", "\u3000\u00a0\t\u2003"],
  ])("with %s in the field asks for a text, sends nothing and keeps the earlier result", async (_, typed) => {
    const { user, store } = await renderPage();
    const fake = replyWithSparkle();
    await optimize(user, "first");
    await enter(user, inputField(), typed);
    await user.click(optimizeButton());
    expect(message()).toHaveTextContent("请输入需要优化的文字");
    expect(fake.requests).toHaveLength(1);
    expect(resultField()).toHaveValue("✨ done ✨");
    expect(inputField()).toHaveValue(typed);
    expect(store.writesOf("optimizerHistory")).toHaveLength(1);
    expect(optimizeButton()).toBeEnabled();
  });

  it("sends the trimmed text while the field keeps the text as typed, and keeps the trimmed pair", async () => {
    const { user, store } = await renderPage();
    const fake = installFakeFetch(jsonResponse({ output: "  早上好☀️ \n" }));
    await enter(user, inputField(), "  早上好 \n");
    await user.click(optimizeButton());
    await waitFor(() => expect(resultField()).toHaveValue("早上好☀️"));
    expect(sentTexts(fake)).toEqual(["早上好"]);
    expect(inputField()).toHaveValue("  早上好 \n");
    expect(message()).toBeNull();
    await waitFor(() => expect(cards()).toHaveLength(1));
    const [written] = store.writesOf("optimizerHistory") as OptimizerHistoryItem[][];
    expect(written).toEqual([{ id: expect.stringMatching(/^\d+-[0-9a-z]{1,6}$/), input: "早上好", output: "早上好☀️", createdAt: expect.any(Number) }]);
    expect(cardTexts()[0]!.slice(1)).toEqual(["早上好", "早上好☀️"]);
    expect(consoleError).not.toHaveBeenCalled();
  });

  it.each<[string, () => FakeFetch, (error: unknown) => void]>([
    [
      "no response arrives",
      () => installFakeFetch(() => Promise.reject(new TypeError("Failed to fetch"))),
      (error) => expect(error).toEqual(new TypeError("Failed to fetch")),
    ],
    ["the status is 502", () => installFakeFetch(jsonResponse({ output: "x" }, 502)), (error) => expect(error).toEqual(new Error("network_502"))],
    ["the body is not JSON", () => installFakeFetch(new Response("<html>")), (error) => expect(error).toBeInstanceOf(SyntaxError)],
    ["the result is blank", () => installFakeFetch(jsonResponse({ output: " \n " })), (error) => expect(error).toEqual(new Error("empty_output"))],
    ["the reply has no result", () => installFakeFetch(jsonResponse({ text: "hi" })), (error) => expect(error).toEqual(new Error("empty_output"))],
    [
      "the result is longer than the limit",
      () => installFakeFetch(jsonResponse({ output: "好".repeat(MAX_OUTPUT_LENGTH + 1) })),
      (error) => expect(error).toEqual(new Error("output_too_long")),
    ],
    [
      "the reply is larger than 1 MiB",
      () => installFakeFetch(jsonResponse({ output: "x".repeat(MAX_REPLY_BYTES) })),
      (error) => expect(error).toEqual(new Error("response_too_large")),
    ],
    [
      "the reply comes from a plain http address after a redirect",
      () => installFakeFetch(redirectedResponse("http://optimizer.example.test/webhook/x", { output: "x" })),
      (error) => expect(error).toEqual(new Error("insecure_redirect")),
    ],
  ])("when %s, says it failed, shows no result and logs the error once", async (_, serve, checkError) => {
    const { user, store } = await renderPage();
    replyWithSparkle();
    await optimize(user, "first");
    serve();
    await optimize(user, "second");
    expect(message()).toHaveTextContent("优化失败，请稍后再试");
    expect(resultField()).toBeNull();
    expect(document.querySelector(".optimizer-result")).toBeNull();
    expect(inputField()).toHaveValue("second");
    actionButtons().forEach((button) => expect(button).toBeEnabled());
    expect(optimizerLogs()).toHaveLength(1);
    expect(optimizerLogs()[0]).toHaveLength(2);
    checkError(optimizerLogs()[0]![1]);
    expect(store.writesOf("optimizerHistory")).toHaveLength(1);
    expect(cardTexts().map((texts) => texts.slice(1))).toEqual([["first", "✨ done ✨"]]);
  });

  it("gives up a run that gets no answer after 60 s: the buttons come back with the failure", async () => {
    const { user, store } = await renderPage();
    installFakeFetch(() => new Promise<Response>(() => undefined));
    await enter(user, inputField(), "hello");
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    act(() => optimizeButton().click());
    await act(() => vi.advanceTimersByTimeAsync(OPTIMIZER_TIME_LIMIT_MS - 1));
    actionButtons().forEach((button) => expect(button).toBeDisabled());
    await act(() => vi.advanceTimersByTimeAsync(1));
    vi.useRealTimers();
    await waitFor(() => expect(optimizeButton()).toBeEnabled());
    actionButtons().forEach((button) => expect(button).toBeEnabled());
    expect(message()).toHaveTextContent("优化失败，请稍后再试");
    expect(resultField()).toBeNull();
    expect(optimizerLogs()).toEqual([["Emoji 优化失败:", new Error("timeout")]]);
    expect(store.writesOf("optimizerHistory")).toEqual([]);
  });

  it("shows the result and the failure together when the history cannot be read, and adds no item", async () => {
    const store = new FakeStore();
    store.failingReads.add("optimizerHistory");
    const { user } = await renderPage(store);
    replyWithSparkle();
    await optimize(user, "hello");
    expect(resultField()).toHaveValue("✨ done ✨");
    expect(message()).toHaveTextContent("优化失败，请稍后再试");
    expect(optimizerLogs()).toEqual([["Emoji 优化失败:", new Error("store_get_failed")]]);
    expect(store.writesOf("optimizerHistory")).toEqual([]);
    expect(screen.getByText("暂无优化记录")).toBeInTheDocument();
  });

  it("while a run waits, disables the three actions, turns the icons and hides the message and result", async () => {
    const { user } = await renderPage();
    replyWithSparkle();
    await optimize(user, "first");
    await enter(user, inputField(), "");
    await user.click(optimizeButton()); // leaves a message beside the result
    expect(message()).not.toBeNull();
    const reply = deferred<Response>();
    installFakeFetch(() => reply.promise);
    await enter(user, inputField(), "second");
    await user.click(optimizeButton());

    expect(optimizeButton()).toHaveAccessibleName("正在优化");
    actionButtons().forEach((button) => expect(button).toBeDisabled());
    expect(optimizeButton().querySelector("svg.spin")).not.toBeNull();
    expect(pasteButton().querySelector("svg.spin")).not.toBeNull();
    expect(pasteButton()).toHaveTextContent(/^粘贴并优化$/);
    expect(clearButton().querySelector("svg.spin")).toBeNull();
    expect(message()).toBeNull();
    expect(resultField()).toBeNull();
    // The field stays editable during the run.
    await user.type(inputField(), "!");
    expect(inputField()).toHaveValue("second!");

    await act(async () => reply.resolve(jsonResponse({ output: "second ✨" })));
    await waitFor(() => expect(resultField()).toHaveValue("second ✨"));
    expect(optimizeButton()).toHaveAccessibleName("优化");
    expect(optimizeButton().querySelector("svg.spin")).toBeNull();
    expect(optimizeButton()).toHaveTextContent("✨优化");
    actionButtons().forEach((button) => expect(button).toBeEnabled());
  });
});

describe("pasteAndOptimize", () => {
  it.each<[string, (h: FakeHost) => void]>([
    ["empty", (h) => (h.clipboard = "")],
    ["blank", (h) => (h.clipboard = " \n\t\u3000")],
    [
      "unreadable",
      (h) => {
        h.failing["plugin:clipboard-manager|read_text"] = "the clipboard holds no text";
        takeAwayWebClipboard();
      },
    ],
  ])("with an %s clipboard says so and leaves the field alone", async (_, prepare) => {
    const { user } = await renderPage();
    const fake = replyWithSparkle();
    await enter(user, inputField(), "draft");
    prepare(host);
    await user.click(pasteButton());
    await waitFor(() => expect(message()).toHaveTextContent("剪贴板里没有可优化的文字"));
    expect(inputField()).toHaveValue("draft");
    expect(fake.requests).toEqual([]);
    expect(consoleError).not.toHaveBeenCalled();
  });

  it("puts the clipboard's text without its surrounding white space into the field and runs on it", async () => {
    const { user } = await renderPage();
    const fake = replyWithSparkle();
    await enter(user, inputField(), "draft");
    host.clipboard = "\n  晚安 明天见  \n";
    await user.click(pasteButton());
    await waitFor(() => expect(resultField()).toHaveValue("✨ done ✨"));
    expect(inputField()).toHaveValue("晚安 明天见");
    expect(sentTexts(fake)).toEqual(["晚安 明天见"]);
    expect(cardTexts()[0]!.slice(1)).toEqual(["晚安 明天见", "✨ done ✨"]);
  });

  it("runs twice when pressed again while the clipboard is read; the first run to end enables the buttons", async () => {
    const { user, store } = await renderPage();
    host.held.push("plugin:clipboard-manager|read_text");
    const replies = [deferred<Response>(), deferred<Response>()];
    const fake = installFakeFetch(() => replies[fake.requests.length - 1]!.promise);

    await user.click(pasteButton());
    // Nothing is busy while the clipboard is read, so the second press goes through.
    expect(pasteButton()).toBeEnabled();
    await user.click(pasteButton());
    const [firstRead, secondRead] = host.pending;
    host.clipboard = "one";
    await act(async () => firstRead!.answer());
    host.clipboard = "two";
    await act(async () => secondRead!.answer());
    expect(sentTexts(fake)).toEqual(["one", "two"]);
    expect(inputField()).toHaveValue("two");
    actionButtons().forEach((button) => expect(button).toBeDisabled());

    await act(async () => replies[0]!.resolve(jsonResponse({ output: "one ✨" })));
    await waitFor(() => expect(cards()).toHaveLength(1));
    expect(resultField()).toHaveValue("one ✨");
    // A plain flag: the first run's end enables the buttons while the second still waits.
    actionButtons().forEach((button) => expect(button).toBeEnabled());

    await act(async () => replies[1]!.resolve(jsonResponse({ output: "two ✨" })));
    await waitFor(() => expect(cards()).toHaveLength(2));
    expect(resultField()).toHaveValue("two ✨");
    expect(cardTexts().map((texts) => texts.slice(1))).toEqual([
      ["two", "two ✨"],
      ["one", "one ✨"],
    ]);
    expect(store.writesOf("optimizerHistory")).toHaveLength(2);
  });
});

describe("the result", () => {
  // Types over the whole result at once: emptying it first would hide the block.
  const replaceResult = (user: User, text: string) => enter(user, resultField() as HTMLTextAreaElement, text);

  it("copies the edited text, while the history keeps the service's text", async () => {
    const { user, store } = await renderPage();
    replyWithSparkle();
    await optimize(user, "hello");
    await replaceResult(user, " edited 🎉");
    await user.click(screen.getByRole("button", { name: "复制" }));
    await waitFor(() => expect(toast()).toHaveTextContent("已复制优化结果"));
    // Copied as it stands, not trimmed.
    expect(clipboardWrites()).toEqual([" edited 🎉"]);
    expect(cardTexts()[0]![2]).toBe("✨ done ✨");
    expect((store.writesOf("optimizerHistory").at(-1) as OptimizerHistoryItem[])[0]!.output).toBe("✨ done ✨");
  });

  it("stays when edited down to white space, and then copies nothing", async () => {
    const { user } = await renderPage();
    replyWithSparkle();
    await optimize(user, "hello");
    await replaceResult(user, "  \n ");
    await user.click(screen.getByRole("button", { name: "复制" }));
    await act(async () => undefined);
    expect(resultField()).toHaveValue("  \n ");
    expect(clipboardWrites()).toEqual([]);
    expect(toast()).toBeNull();
  });

  it("goes when edited down to nothing", async () => {
    const { user } = await renderPage();
    replyWithSparkle();
    await optimize(user, "hello");
    await replaceResult(user, "");
    expect(document.querySelector(".optimizer-result")).toBeNull();
    expect(screen.queryByRole("button", { name: "复制" })).toBeNull();
  });

  it("says when the copy failed", async () => {
    const { user } = await renderPage();
    replyWithSparkle();
    await optimize(user, "hello");
    host.failing.clipboard = "clipboard_unavailable";
    takeAwayWebClipboard();
    await user.click(screen.getByRole("button", { name: "复制" }));
    await waitFor(() => expect(toast()).toHaveTextContent("复制失败，请手动复制"));
  });
});

describe("clearing", () => {
  // A field holding a text, a result, a message and one history item.
  async function renderFilledPage() {
    const page = await renderPage();
    replyWithSparkle();
    await optimize(page.user, "hello");
    await enter(page.user, inputField(), "");
    await page.user.click(optimizeButton());
    await enter(page.user, inputField(), "draft");
    expect(message()).toHaveTextContent("请输入需要优化的文字");
    expect(cards()).toHaveLength(1);
    return page;
  }

  it("清空 empties the field, the result and the message, and leaves the history", async () => {
    const { user, store } = await renderFilledPage();
    await user.click(clearButton());
    expect(inputField()).toHaveValue("");
    expect(resultField()).toBeNull();
    expect(message()).toBeNull();
    expect(cards()).toHaveLength(1);
    expect(store.writesOf("optimizerHistory")).toHaveLength(1);
  });

  it("清空记录 empties the history at once and says so, and leaves the field and the result", async () => {
    const { user, store } = await renderFilledPage();
    await user.click(screen.getByRole("button", { name: "清空记录" }));
    expect(cards()).toEqual([]);
    expect(screen.getByText("暂无优化记录")).toHaveClass("optimizer-history-empty");
    expect(screen.queryByRole("button", { name: "清空记录" })).toBeNull();
    expect(message()).toHaveTextContent("优化记录已清理");
    expect(inputField()).toHaveValue("draft");
    expect(resultField()).toHaveValue("✨ done ✨");
    expect(store.writesOf("optimizerHistory").at(-1)).toEqual([]);
  });

  it("offers 清空记录 only while the history holds items", async () => {
    await renderPage();
    expect(screen.getByText("历史记录")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "清空记录" })).toBeNull();
    expect(screen.getByText("暂无优化记录")).toBeInTheDocument();
  });
});

describe("the history cards", () => {
  const createdAt = new Date(2025, 0, 5, 14, 3).getTime();
  const stored = [
    { id: `${createdAt}-abc123`, input: "早上好", output: "早上好☀️", createdAt },
    { id: "2-x", input: "晚安", output: "晚安🌙", createdAt: 0 },
  ];

  it("show the time, the input and the result of each item in stored order", async () => {
    const store = new FakeStore();
    store.values.optimizerHistory = stored;
    await renderPage(store);
    expect(cardTexts()).toEqual([
      ["2025/01/05 14:03", "早上好", "早上好☀️"],
      ["暂无", "晚安", "晚安🌙"],
    ]);
    const [inputButton, outputButton] = within(cards()[0]!).getAllByRole("button");
    expect(inputButton).toHaveAttribute("title", "点击复制原文");
    expect(inputButton).toHaveTextContent("原文早上好");
    expect(outputButton).toHaveAttribute("title", "点击复制优化结果");
    expect(outputButton).toHaveTextContent("优化结果早上好☀️");
  });

  it.each([
    ["the input", "点击复制原文", false, "晚安", "已复制原文"],
    ["the result", "点击复制优化结果", false, "晚安🌙", "已复制优化结果"],
    ["nothing when the clipboard fails, from the input", "点击复制原文", true, "晚安", "复制失败，请手动复制"],
    ["nothing when the clipboard fails, from the result", "点击复制优化结果", true, "晚安🌙", "复制失败，请手动复制"],
  ])("copy %s and say so", async (_, title, fails, asked, said) => {
    const store = new FakeStore();
    store.values.optimizerHistory = stored;
    const { user } = await renderPage(store);
    if (fails) {
      host.failing.clipboard = "clipboard_unavailable";
      takeAwayWebClipboard();
    }
    await user.click(within(cards()[1]!).getByTitle(title));
    await waitFor(() => expect(toast()).toHaveTextContent(said));
    expect(clipboardWrites()).toEqual([asked]);
    expect(host.clipboard).toBe(fails ? "" : asked);
  });

  it("show what can be shown of stored items that lack fields or hold other types, and the page keeps working", async () => {
    const store = new FakeStore();
    store.values.optimizerHistory = [
      { id: "same", input: "kept", output: "kept ✨", createdAt },
      { id: "same", input: 42, output: ["a", "b"], createdAt: "yesterday" },
      {},
      { id: 7, input: null, output: { text: "x" }, createdAt: 8.64e15 + 1 },
      { id: null, input: "only input" },
      "not an item",
      null,
    ];
    const { user } = await renderPage(store);
    expect(cardTexts()).toEqual([
      ["2025/01/05 14:03", "kept", "kept ✨"],
      ["暂无", "42", ""],
      ["暂无", "", ""],
      ["暂无", "", ""],
      ["暂无", "only input", ""],
    ]);
    // A card with nothing to copy copies nothing; one with a number copies its text.
    await user.click(within(cards()[2]!).getByTitle("点击复制原文"));
    await user.click(within(cards()[1]!).getByTitle("点击复制原文"));
    await waitFor(() => expect(toast()).toHaveTextContent("已复制原文"));
    expect(clipboardWrites()).toEqual(["42"]);
    // A new run still lands first, in front of every stored item.
    replyWithSparkle();
    await optimize(user, "new");
    expect(cards()).toHaveLength(6);
    expect(cardTexts()[0]!.slice(1)).toEqual(["new", "✨ done ✨"]);
    // No key clash or render failure was reported.
    expect(consoleError).not.toHaveBeenCalled();
  });
});
