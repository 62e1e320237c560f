import { act, cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { FeatureVisibility } from "../preferences/types";
import { API_BASE_URL, APP_VERSION } from "../services/config";
import { MAX_REPLY_BYTES, MAX_SHOWN_TEXT_LENGTH } from "../services/bounded-fetch";
import { installFakeFetch, jsonResponse, redirectedResponse } from "../services/fake-fetch.fixtures";
import { API_TIME_LIMIT_MS } from "../services/remote-api";
import { installFakeHost, removeFakeHost } from "../testing/fake-host";
import { SettingsPage } from "./settings-page";
import { useSettingsState } from "./use-settings-state";

// The page as the root view hands it its state: its own update values held by the root view's hook,
// the persisted values' operations spies. The update service is faked at the web view's fetch,
// the host at its one seam.

// What the check asks: this build's version (config/version.txt), on the platform jsdom names.
const UPDATE_CHECK_URL = `${API_BASE_URL}/desktop/app/update?${new URLSearchParams({ version: APP_VERSION, platform: "desktop" })}`;

const FOUND = {
  hasUpdate: true,
  latestVersion: "0.2.0",
  releaseNotes: "修复若干问题",
  downloadUrl: "https://example.com/pictorium/0.2.0",
};

interface HarnessProps {
  featureVisibility?: FeatureVisibility;
  setEmojiSize?: (pixels: number) => void;
  flushEmojiSizeSave?: () => void;
  setFeatureVisible?: (key: "recent" | "favorites" | "optimizer", on: boolean) => void;
}

function Harness(props: HarnessProps) {
  const state = useSettingsState({
    shown: { emojiSize: 31, featureVisibility: props.featureVisibility ?? { recent: true, favorites: true, optimizer: true } },
    lists: {
      setEmojiSize: props.setEmojiSize ?? vi.fn(),
      flushEmojiSizeSave: props.flushEmojiSizeSave ?? vi.fn(),
      setFeatureVisible: props.setFeatureVisible ?? vi.fn(),
    },
    platformName: "desktop",
  });
  return <SettingsPage state={state} />;
}

function renderPage(props: HarnessProps = {}) {
  const user = userEvent.setup();
  render(<Harness {...props} />);
  return user;
}

const checkButton = () => screen.getByRole("button", { name: /检查更新|正在检查/ });
const updateButton = () => screen.queryByRole("button", { name: "立即更新" });

// What the version card shows: its rows by label, the pill, and whether "立即更新" is there.
function versionCard() {
  const rows = [...document.querySelectorAll(".settings-info-list > div")].map((row) => [
    row.children[0]!.textContent,
    row.children[1]!.textContent,
  ]);
  return {
    rows: Object.fromEntries(rows),
    pill: document.querySelector(".status-pill")?.textContent ?? null,
    updateButton: updateButton() !== null,
  };
}

// Presses "检查更新" and waits until the check has ended.
async function check(user: ReturnType<typeof userEvent.setup>) {
  await user.click(checkButton());
  await vi.waitFor(() => expect(checkButton()).toBeEnabled());
}

type Reply = Response | Error | undefined;

function answerInTurn(replies: Reply[]) {
  let next = 0;
  return installFakeFetch(() => {
    const reply = replies[next++];
    return reply instanceof Response ? reply : Promise.reject(reply);
  });
}

afterEach(() => {
  vi.useRealTimers();
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  removeFakeHost();
});

describe("the update check", () => {
  const found = () => jsonResponse({ code: 0, data: FOUND });
  const foundView = (status: string) => ({
    rows: { 当前版本: APP_VERSION, 最新版本: "0.2.0", 更新状态: status, 更新说明: "修复若干问题" },
    pill: "有新版本",
    updateButton: true,
  });
  const nothingView = (status: string) => ({
    rows: { 当前版本: APP_VERSION, 更新状态: status },
    pill: null,
    updateButton: false,
  });

  it.each<[string, Reply[], ReturnType<typeof versionCard>]>([
    ["no newer version", [jsonResponse({ code: 0, data: { hasUpdate: false, latestVersion: APP_VERSION } })], nothingView("当前已是最新版本")],
    ["a newer version", [found()], foundView("发现新版本 0.2.0")],
    ["a failed check after one that found an update keeps that answer", [found(), jsonResponse({}, 503)], foundView("network_503")],
    ["the service's msg after an update was found", [found(), jsonResponse({ code: 7, msg: "服务维护中" })], foundView("服务维护中")],
    ["a refusal without msg", [jsonResponse({ code: 1, msg: "" })], nothingView("api_error")],
    ["a failure without a message of its own", [new TypeError("")], nothingView("检查更新失败")],
    ["a failure that is no error at all", [undefined], nothingView("检查更新失败")],
    ["the web view's own text when no response arrives", [new TypeError("Load failed")], nothingView("Load failed")],
    [
      "a reply without payload, which drops the earlier answer",
      [found(), jsonResponse({ code: 0, data: null })],
      nothingView("no_update_info"),
    ],
    ["a reply whose data is absent", [jsonResponse({ code: 0 })], nothingView("no_update_info")],
    ["a payload that is no object", [jsonResponse({ code: 0, data: "0.2.0" })], nothingView("no_update_info")],
    [
      "release notes although there is no newer version",
      [jsonResponse({ code: 0, data: { hasUpdate: false, latestVersion: APP_VERSION, releaseNotes: "说明" } })],
      { rows: { 当前版本: APP_VERSION, 更新状态: "当前已是最新版本", 更新说明: "说明" }, pill: null, updateButton: false },
    ],
    [
      "a newer version without its number",
      [jsonResponse({ code: 0, data: { hasUpdate: true } })],
      { rows: { 当前版本: APP_VERSION, 更新状态: "发现新版本" }, pill: "有新版本", updateButton: true },
    ],
    [
      "a refusal whose msg is longer than the page shows, cut",
      [jsonResponse({ code: 1, msg: "维".repeat(100_000) })],
      nothingView(`${"维".repeat(MAX_SHOWN_TEXT_LENGTH)}…`),
    ],
    [
      "a version and notes longer than the page shows, cut",
      [jsonResponse({ code: 0, data: { ...FOUND, latestVersion: "9".repeat(50_000), releaseNotes: "说".repeat(200_000) } })],
      {
        rows: {
          当前版本: APP_VERSION,
          最新版本: `${"9".repeat(MAX_SHOWN_TEXT_LENGTH)}…`,
          更新状态: `发现新版本 ${"9".repeat(MAX_SHOWN_TEXT_LENGTH)}…`,
          更新说明: `${"说".repeat(MAX_SHOWN_TEXT_LENGTH)}…`,
        },
        pill: "有新版本",
        updateButton: true,
      },
    ],
    [
      "a reply past 1 MiB after an update was found, which keeps that answer",
      [found(), jsonResponse({ code: 0, data: { ...FOUND, releaseNotes: "x".repeat(MAX_REPLY_BYTES) } })],
      foundView("response_too_large"),
    ],
    [
      "a cleartext answer after a redirect to http, which is not taken",
      [found(), redirectedResponse("http://api.example.test/update", { code: 0, data: { ...FOUND, latestVersion: "6.6.6" } })],
      foundView("insecure_redirect"),
    ],
    [
      "fields of other types, which count as absent",
      [jsonResponse({ code: 0, data: { hasUpdate: "yes", latestVersion: { v: 2 }, releaseNotes: ["a"] } })],
      nothingView("当前已是最新版本"),
    ],
  ])("shows %s", async (_, replies, want) => {
    answerInTurn(replies);
    const user = renderPage();
    for (let i = 0; i < replies.length; i++) await check(user);
    expect(versionCard()).toEqual(want);
    expect(checkButton()).toHaveTextContent("检查更新");
  });

  it("asks with this version and the platform name, and shows only the version before that", async () => {
    const fake = answerInTurn([found()]);
    const user = renderPage();
    expect(versionCard()).toEqual({ rows: { 当前版本: APP_VERSION }, pill: null, updateButton: false });
    await check(user);
    expect(fake.requests).toHaveLength(1);
    expect(fake.requests[0]!.url).toBe(UPDATE_CHECK_URL);
    expect(fake.requests[0]!.init?.method).toBe("GET");
  });

  it("hides the status and turns the disabled button while the check runs", async () => {
    const user = renderPage();
    answerInTurn([jsonResponse({ code: 0, data: { hasUpdate: false } })]);
    await check(user);
    expect(versionCard().rows["更新状态"]).toBe("当前已是最新版本");

    let answer!: (response: Response) => void;
    installFakeFetch(() => new Promise<Response>((resolve) => (answer = resolve)));
    await user.click(checkButton());
    expect(checkButton()).toBeDisabled();
    expect(checkButton()).toHaveTextContent("正在检查");
    expect(checkButton().querySelector("svg")).toHaveClass("spin");
    expect(versionCard().rows).toEqual({ 当前版本: APP_VERSION });

    await act(async () => answer(jsonResponse({}, 500)));
    expect(checkButton()).toBeEnabled();
    expect(checkButton().querySelector("svg")).not.toHaveClass("spin");
    expect(versionCard().rows["更新状态"]).toBe("network_500");
  });

  it("gives up a check that gets no answer after 20 s: the button comes back with the failure", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    renderPage();
    installFakeFetch(() => new Promise<Response>(() => undefined));
    act(() => checkButton().click());
    await act(() => vi.advanceTimersByTimeAsync(API_TIME_LIMIT_MS - 1));
    expect(checkButton()).toBeDisabled();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(checkButton()).toBeEnabled();
    expect(checkButton()).toHaveTextContent("检查更新");
    expect(versionCard()).toEqual(nothingView("timeout"));
  });
});

describe("立即更新", () => {

  it.each([
    ["without a download address", { ...FOUND, downloadUrl: undefined }, true, "下载地址暂不可用", []],
    ["with an empty download address", { ...FOUND, downloadUrl: "" }, true, "下载地址暂不可用", []],
    ["with an address that is no text", { ...FOUND, downloadUrl: 42 }, true, "下载地址暂不可用", []],
    ["when the address cannot be opened", FOUND, false, "无法打开下载地址", [FOUND.downloadUrl]],
    ["when the address opens: the status stays", FOUND, true, "发现新版本 0.2.0", [FOUND.downloadUrl]],
  ])("%s shows the right status", async (_, data, opens, status, opened) => {
    answerInTurn([jsonResponse({ code: 0, data })]);
    const host = installFakeHost({ failing: opens ? {} : { opener: "open_url_failed" } });
    // No window opens in place of the host either.
    vi.spyOn(window, "open").mockReturnValue(null);
    const user = renderPage();
    await check(user);
    await user.click(updateButton()!);
    await vi.waitFor(() => expect(versionCard().rows["更新状态"]).toBe(status));
    expect(host.calls).toEqual(opened.map((url) => ({ command: "open_external_url", args: { url } })));
  });

  it("stays enabled while the opener runs, and each press opens again", async () => {
    answerInTurn([jsonResponse({ code: 0, data: FOUND })]);
    const host = installFakeHost({ held: ["opener"] });
    const user = renderPage();
    await check(user);
    await user.click(updateButton()!);
    expect(updateButton()).toBeEnabled();
    await user.click(updateButton()!);
    expect(host.pending).toHaveLength(2);
    await act(async () => host.pending.forEach((call) => call.answer()));
    expect(versionCard().rows["更新状态"]).toBe("发现新版本 0.2.0");
  });
});

describe("the display card", () => {
  it("shows the size, the slider from 24 to 48 and the preview", () => {
    renderPage();
    expect(document.querySelector(".settings-card-head")).toHaveTextContent("显示设置31px");
    const slider = screen.getByRole("slider", { name: "Emoji 符号大小" });
    expect(slider).toHaveAttribute("min", "24");
    expect(slider).toHaveAttribute("max", "48");
    expect(slider).toHaveAttribute("step", "1");
    expect(slider).toHaveValue("31");
    expect([...document.querySelectorAll(".emoji-size-preview span")].map((s) => s.textContent)).toEqual(["😀", "🎉", "❤️"]);
  });

  it("hands every slider change to setEmojiSize as a number", () => {
    const setEmojiSize = vi.fn();
    renderPage({ setEmojiSize });
    const slider = screen.getByRole("slider", { name: "Emoji 符号大小" });
    act(() => {
      // React's value tracker sees a change only through the native setter.
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(slider, "40");
      slider.dispatchEvent(new Event("input", { bubbles: true }));
    });
    expect(setEmojiSize).toHaveBeenCalledWith(40);
  });

  it("shows each flag on its switch, and pressing a switch's text sets its flag", async () => {
    const setFeatureVisible = vi.fn();
    const user = renderPage({ featureVisibility: { recent: true, favorites: false, optimizer: true }, setFeatureVisible });
    const list = document.querySelector(".feature-toggle-list") as HTMLElement;
    expect(within(list).getAllByRole("checkbox").map((box) => [box.parentElement!.textContent, (box as HTMLInputElement).checked])).toEqual([
      ["显示最近", true],
      ["显示收藏", false],
      ["显示优化", true],
    ]);
    await user.click(within(list).getByText("显示收藏"));
    await user.click(within(list).getByText("显示优化"));
    expect(setFeatureVisible.mock.calls).toEqual([
      ["favorites", true],
      ["optimizer", false],
    ]);
  });
});
