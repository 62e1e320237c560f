import type { Page, Route } from "@playwright/test";
import { expect, expectLastToast, test } from "./fixtures";

// The optimizer page in Chromium. The host is faked at its one seam (fixtures.ts) with a clipboard
// of its own and a store that refuses to load, so the preferences fall back to local storage as
// they do without a host and the history survives a reload; the optimizer service is answered by
// route interception (its compiled-in https address never leaves the machine).

const isOptimizerCall = (url: URL) => url.pathname.startsWith("/webhook/");

// Answers every optimizer call with its text and a sparkle, each once `gate` (if any) opens.
async function serveOptimizer(page: Page, gate?: Promise<void>) {
  const sent: string[] = [];
  await page.route(isOptimizerCall, async (route: Route) => {
    const text = new URL(route.request().url()).searchParams.get("text") ?? "";
    sent.push(text);
    if (gate) await gate;
    await route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ output: `${text} ✨` }) });
  });
  return sent;
}

function gate() {
  let open!: () => void;
  const opened = new Promise<void>((resolve) => (open = resolve));
  return { opened, open };
}

const field = (page: Page) => page.getByPlaceholder("为你的文案添加合适的emoji，请输入文案开始优化");
const result = (page: Page) => page.locator(".optimizer-result-body");
const optimizeButton = (page: Page) => page.locator(".optimizer-actions .primary-button");
const pasteButton = (page: Page) => page.getByRole("button", { name: "粘贴并优化" });
const actions = (page: Page) => page.locator(".optimizer-actions button");
const cards = (page: Page) => page.locator(".optimizer-history-item");
const openOptimizer = (page: Page) => page.getByRole("tab", { name: "优化" }).click();

test.beforeEach(async ({ host }) => {
  await host.install({ failing: { store: "Command plugin:store|load not allowed by ACL" } });
});

test("optimises the typed text, lists it in the history, and the history survives a reload", async ({ page }) => {
  const sent = await serveOptimizer(page);
  await page.goto("/");
  await openOptimizer(page);
  await expect(page.locator(".optimizer-history-empty")).toHaveText("暂无优化记录");
  await field(page).fill("  周末去爬山 ");
  await optimizeButton(page).click();
  await expect(result(page)).toHaveValue("周末去爬山 ✨");
  expect(sent).toEqual(["周末去爬山"]);
  await expect(field(page)).toHaveValue("  周末去爬山 ");
  await expect(cards(page)).toHaveCount(1);
  await expect(cards(page).locator(".optimizer-history-input")).toHaveText("周末去爬山");
  await expect(cards(page).locator(".optimizer-history-time")).toHaveText(/^\d{4}\/\d{2}\/\d{2} \d{2}:\d{2}$/);

  await page.reload();
  await openOptimizer(page);
  await expect(cards(page).locator(".optimizer-history-output")).toHaveText(["周末去爬山 ✨"]);
  // Only the history is kept; the field and the result start empty.
  await expect(field(page)).toHaveValue("");
  await expect(result(page)).toHaveCount(0);
});

test("paste and optimise shows the busy state while the reply is delayed", async ({ page, host }, testInfo) => {
  const reply = gate();
  const sent = await serveOptimizer(page, reply.opened);
  await page.goto("/");
  await openOptimizer(page);
  await host.setClipboard("\n  晚安，明天见  ");
  await pasteButton(page).click();

  await expect(optimizeButton(page)).toHaveText("正在优化");
  await expect(field(page)).toHaveValue("晚安，明天见");
  for (const button of await actions(page).all()) await expect(button).toBeDisabled();
  await expect(page.locator(".optimizer-actions svg.spin")).toHaveCount(2);
  await expect(pasteButton(page).locator("svg.spin")).toHaveCount(1);
  // The turning icon turns; only the primary button fades, the secondary ones keep their look.
  const looks = await page.evaluate(() => {
    const style = (selector: string) => getComputedStyle(document.querySelector(selector)!);
    const spin = style(".optimizer-actions svg.spin");
    return {
      spin: [spin.animationName, spin.animationDuration, spin.animationTimingFunction, spin.animationIterationCount],
      primary: style(".primary-button").opacity,
      secondary: [style(".secondary-button").opacity, style(".secondary-button").color, style(".secondary-button").backgroundColor],
    };
  });
  expect(looks).toEqual({
    spin: ["spin", "0.9s", "linear", "infinite"],
    primary: "0.62",
    secondary: ["1", "rgb(31, 111, 93)", "rgb(255, 255, 255)"],
  });
  await page.screenshot({ path: testInfo.outputPath("optimizer-busy-1120x760.png") });

  reply.open();
  await expect(result(page)).toHaveValue("晚安，明天见 ✨");
  expect(sent).toEqual(["晚安，明天见"]);
  await expect(optimizeButton(page)).toHaveText("✨优化");
  for (const button of await actions(page).all()) await expect(button).toBeEnabled();
});

test("a history card copies its input and its result", async ({ page, host }) => {
  await page.addInitScript(() => {
    if (localStorage.getItem("optimizerHistory") !== null) return;
    const createdAt = new Date(2025, 0, 5, 14, 3).getTime();
    localStorage.setItem(
      "optimizerHistory",
      JSON.stringify([{ id: `${createdAt}-k2j9x0`, input: "生日快乐", output: "生日快乐🎂🎉", createdAt }]),
    );
  });
  await page.goto("/");
  await openOptimizer(page);
  await expect(cards(page).locator(".optimizer-history-time")).toHaveText("2025/01/05 14:03");
  await page.getByTitle("点击复制原文").click();
  await expectLastToast(page, "已复制原文");
  await page.getByTitle("点击复制优化结果").click();
  await expectLastToast(page, "已复制优化结果");
  expect(await host.argsOf("plugin:clipboard-manager|write_text")).toEqual([{ text: "生日快乐" }, { text: "生日快乐🎂🎉" }]);
});

test("a category tab and the settings view leave the page's state as it was", async ({ page }) => {
  await serveOptimizer(page);
  await page.goto("/");
  await openOptimizer(page);
  await field(page).fill("出发去海边");
  await optimizeButton(page).click();
  await expect(result(page)).toHaveValue("出发去海边 ✨");
  await result(page).fill("出发去海边 🌊");
  await field(page).fill("");
  await optimizeButton(page).click();
  await expect(page.locator(".optimizer-message")).toHaveText("请输入需要优化的文字");
  await field(page).fill("下一段");

  const expectSameState = async () => {
    await expect(field(page)).toHaveValue("下一段");
    await expect(result(page)).toHaveValue("出发去海边 🌊");
    await expect(page.locator(".optimizer-message")).toHaveText("请输入需要优化的文字");
    await expect(cards(page).locator(".optimizer-history-output")).toHaveText(["出发去海边 ✨"]);
  };
  await page.locator(".category-rail button", { hasText: "人物" }).click();
  await expect(page.locator(".optimizer-page")).toHaveCount(0);
  await expect(page.locator(".detail-pane")).toBeVisible();
  await openOptimizer(page);
  await expectSameState();

  await page.getByTitle("设置").click();
  await page.getByRole("button", { name: "返回" }).click();
  await expectSameState();
});

test("the page at the three window widths", async ({ page }, testInfo) => {
  await serveOptimizer(page);
  await page.goto("/");
  await openOptimizer(page);
  await page.screenshot({ path: testInfo.outputPath("optimizer-empty-1120x760.png") });
  for (const text of ["今天的会议改到下午三点，请大家准时参加", "周末一起去公园野餐吧，记得带上水果和饮料"]) {
    await field(page).fill(text);
    await optimizeButton(page).click();
    await expect(result(page)).toHaveValue(`${text} ✨`);
  }
  await expect(cards(page)).toHaveCount(2);
  for (const width of [1120, 900, 600]) {
    await page.setViewportSize({ width, height: 760 });
    const panel = (await page.locator(".emoji-section").boundingBox())!;
    const pageBox = (await page.locator(".optimizer-page").boundingBox())!;
    // The page fills the list panel and never needs a horizontal scroll.
    expect(Math.abs(pageBox.width - (panel.width - 2))).toBeLessThanOrEqual(1);
    expect(await page.locator(".optimizer-page").evaluate((element) => element.scrollWidth <= element.clientWidth)).toBe(true);
    await page.screenshot({ path: testInfo.outputPath(`optimizer-result-${width}x760.png`) });
  }
});
