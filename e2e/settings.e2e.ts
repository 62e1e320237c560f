import { fileURLToPath } from "node:url";
import type { Page, Route } from "@playwright/test";
import { readVersion } from "../tools/page-build/config-plugin";
import { expect, test } from "./fixtures";

// The settings page without a host: the preference store falls back to local storage and the
// download page opens in a new browser window; one case fakes the host (fixtures.ts) to see the
// page handed to its opener instead. The update service is answered by route interception, since
// its address is compiled into the page.

// The version the page was built with, read as its build reads it.
const { version } = readVersion(fileURLToPath(new URL("..", import.meta.url)));

const FOUND = {
  hasUpdate: true,
  latestVersion: "0.2.0",
  releaseNotes: "修复若干问题，提升启动速度。",
  downloadUrl: "https://downloads.pictorium.invalid/pictorium-0.2.0",
};

interface StorageWrite {
  key: string;
  value: string;
  // The event being dispatched when the write was made: the release that saved it, or none.
  during: string | null;
}

declare global {
  interface Window {
    __storageWrites?: StorageWrite[];
  }
}

async function recordStorageWrites(page: Page) {
  await page.addInitScript(() => {
    window.__storageWrites = [];
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key: string, value: string) {
      window.__storageWrites!.push({ key, value, during: window.event?.type ?? null });
      return setItem.call(this, key, value);
    };
  });
}

const sizeWrites = (page: Page) =>
  page.evaluate(() => window.__storageWrites!.filter((write) => write.key === "emojiSize"));

// The sizes saved, in order (local storage may take each twice: the mirror and, without a host, the
// store's fallback), and the events during which they were written.
async function savedSizes(page: Page) {
  const writes = await sizeWrites(page);
  const sizes = writes.map((write) => write.value).filter((value, i, all) => value !== all[i - 1]);
  return { sizes, allOnRelease: [...new Set(writes.map((write) => write.during))] };
}

async function openSettings(page: Page) {
  await page.locator(".settings-fab").click();
  await expect(page.locator(".settings-page")).toBeVisible();
}

const slider = (page: Page) => page.getByRole("slider", { name: "Emoji 符号大小" });
const fontSize = (page: Page, selector: string) =>
  page.locator(selector).evaluateAll((elements) => [...new Set(elements.map((e) => getComputedStyle(e).fontSize))]);

// Answers the update check the way the maker's service does, CORS included, and records its queries.
async function answerUpdateCheck(page: Page, data: unknown) {
  const queries: string[] = [];
  const cors = {
    "access-control-allow-origin": "*",
    "access-control-allow-headers": "content-type",
    "access-control-allow-methods": "GET",
  };
  await page.route(
    (url) => url.pathname.endsWith("/emojiApi/desktop/app/update"),
    async (route: Route) => {
      const request = route.request();
      if (request.method() === "OPTIONS") return route.fulfill({ status: 204, headers: cors });
      queries.push(new URL(request.url()).search);
      expect(request.method()).toBe("GET");
      expect(request.headers()["content-type"]).toBe("application/json");
      const body = JSON.stringify({ code: 0, msg: "", data });
      return route.fulfill({ status: 200, headers: cors, contentType: "application/json", body });
    },
  );
  return queries;
}

const infoRows = (page: Page) =>
  page
    .locator(".settings-info-list > div")
    .evaluateAll((rows) => rows.map((row) => [...row.children].map((c) => c.textContent)));

test.describe("the size slider", () => {
  test.beforeEach(async ({ page }) => {
    await recordStorageWrites(page);
    await page.clock.install();
    await page.goto("/");
    await expect(page.locator(".emoji-cell").first()).toBeVisible();
  });

  // Holds the page's timers, so that a write seen now was made by a release and not by the
  // save delay, however slowly the machine drives the pointer.
  const holdTimers = async (page: Page) => page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1_000);

  test("a drag resizes the preview at once and saves when the button is released; every emoji follows", async ({ page }) => {
    await openSettings(page);
    await expect(page.locator(".settings-card-head").first()).toContainText("31px");
    await holdTimers(page);
    const box = (await slider(page).boundingBox())!;
    const y = box.y + box.height / 2;
    // The thumb at 31 of 24..48, then a drag to the far right.
    await page.mouse.move(box.x + box.width * (7 / 24), y);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.75, y, { steps: 4 });
    await page.mouse.move(box.x + box.width + 20, y, { steps: 4 });
    await expect(page.locator(".settings-card-head").first()).toContainText("48px");
    expect(await fontSize(page, ".emoji-size-preview span")).toEqual(["48px"]);
    expect(await sizeWrites(page)).toEqual([]);
    await page.mouse.up();
    await expect.poll(() => savedSizes(page)).toEqual({ sizes: ["48"], allOnRelease: ["mouseup"] });
    await page.clock.resume();

    await page.getByRole("button", { name: "返回" }).click();
    expect(await fontSize(page, ".emoji-symbol")).toEqual(["48px"]);
    // A new run starts at the saved size.
    await page.reload();
    await expect(page.locator(".app-shell")).toHaveAttribute("style", /--emoji-size: 48px/);
  });

  test("arrow keys move it a step at a time and each key release saves", async ({ page }) => {
    await openSettings(page);
    await holdTimers(page);
    await slider(page).focus();
    await page.keyboard.press("ArrowLeft");
    await expect(slider(page)).toHaveValue("30");
    await page.keyboard.press("ArrowLeft");
    await expect(page.locator(".settings-card-head").first()).toContainText("29px");
    expect(await fontSize(page, ".emoji-size-preview span")).toEqual(["29px"]);
    expect(await savedSizes(page)).toEqual({ sizes: ["30", "29"], allOnRelease: ["keyup"] });
    // The ends of the range hold.
    for (let i = 0; i < 8; i++) await page.keyboard.press("ArrowLeft");
    await expect(slider(page)).toHaveValue("24");
    await expect(page.locator(".settings-card-head").first()).toContainText("24px");
  });
});

test.describe("the feature switches", () => {
  test("switching 显示优化 off while the Optimizer tab is active brings back the first category", async ({ page }) => {
    await page.goto("/");
    await page.getByRole("tab", { name: "优化" }).click();
    await expect(page.getByRole("tab", { name: "优化" })).toHaveClass(/active/);
    await openSettings(page);
    await page.getByText("显示优化").click();
    await expect(page.getByLabel("显示优化")).not.toBeChecked();
    await page.getByRole("button", { name: "返回" }).click();
    await expect(page.getByRole("tab")).toHaveText(["🕘最近", "⭐收藏"]);
    await expect(page.locator(".category-rail button", { hasText: "笑脸" })).toHaveClass("active");
    await expect(page.locator(".emoji-list")).toBeVisible();
  });

  test("with all three off the top bar shows no feature tabs, also after a restart", async ({ page }) => {
    await page.goto("/");
    await openSettings(page);
    for (const label of ["显示最近", "显示收藏", "显示优化"]) await page.getByText(label).click();
    await page.getByRole("button", { name: "返回" }).click();
    await expect(page.locator(".search-box")).toBeVisible();
    await expect(page.getByRole("tab")).toHaveCount(0);
    // Saved at once: the next run's settings page shows the switches off.
    await page.reload();
    await openSettings(page);
    for (const label of ["显示最近", "显示收藏", "显示优化"]) await expect(page.getByLabel(label)).not.toBeChecked();
  });
});

test.describe("the update check", () => {
  test("asks with this version and platform, shows the newer version, and 立即更新 opens its page", async ({ page, context }, testInfo) => {
    const queries = await answerUpdateCheck(page, FOUND);
    await context.route(FOUND.downloadUrl, (route) => route.fulfill({ contentType: "text/html", body: "<title>下载</title>" }));
    await page.goto("/");
    await openSettings(page);
    expect(await infoRows(page)).toEqual([["当前版本", version]]);
    await page.screenshot({ path: testInfo.outputPath("settings-1120x760.png") });

    await page.getByRole("button", { name: "检查更新" }).click();
    await expect(page.locator(".status-pill")).toHaveText("有新版本");
    expect(queries).toEqual([`?${new URLSearchParams({ version, platform: "desktop" })}`]);
    expect(await infoRows(page)).toEqual([
      ["当前版本", version],
      ["最新版本", "0.2.0"],
      ["更新状态", "发现新版本 0.2.0"],
      ["更新说明", FOUND.releaseNotes],
    ]);
    await expect(page.getByRole("button", { name: "检查更新" })).toBeEnabled();
    await page.screenshot({ path: testInfo.outputPath("settings-update-1120x760.png") });

    const popup = page.waitForEvent("popup");
    await page.getByRole("button", { name: "立即更新" }).click();
    await (await popup).waitForURL(FOUND.downloadUrl);
    await expect(page.locator(".settings-info-list")).toContainText("发现新版本 0.2.0");
  });

  test("with the host, 立即更新 hands the page to its opener and opens no window", async ({ page, host }) => {
    await host.install();
    await answerUpdateCheck(page, FOUND);
    const popups: string[] = [];
    page.on("popup", (popup) => popups.push(popup.url()));
    await page.goto("/");
    await openSettings(page);
    await page.getByRole("button", { name: "检查更新" }).click();
    await page.getByRole("button", { name: "立即更新" }).click();
    await expect.poll(() => host.argsOf("opener")).toEqual([{ url: FOUND.downloadUrl }]);
    // The opener answered: the status stays and the web view's fallback never ran.
    await expect(page.locator(".settings-info-list")).toContainText("发现新版本 0.2.0");
    expect(popups).toEqual([]);
  });

  test("at 600px each info row stacks its label over its value; wider windows keep them side by side", async ({ page }, testInfo) => {
    await answerUpdateCheck(page, FOUND);
    await page.goto("/");
    await openSettings(page);
    await page.getByRole("button", { name: "检查更新" }).click();
    await expect(page.locator(".status-pill")).toBeVisible();
    const rowShapes = () =>
      page.locator(".settings-info-list > div").evaluateAll((rows) =>
        rows.map((row) => {
          const [label, value] = [...row.children].map((c) => c.getBoundingClientRect());
          return { stacked: label!.bottom <= value!.top, sameLeft: label!.left === value!.left };
        }),
      );
    for (const width of [1120, 900]) {
      await page.setViewportSize({ width, height: 760 });
      expect(await rowShapes()).toEqual(Array(4).fill({ stacked: false, sameLeft: false }));
      await page.screenshot({ path: testInfo.outputPath(`settings-update-${width}x760.png`), fullPage: true });
    }
    await page.setViewportSize({ width: 600, height: 760 });
    expect(await rowShapes()).toEqual(Array(4).fill({ stacked: true, sameLeft: true }));
    const card = (await page.locator(".settings-page").boundingBox())!;
    expect(Math.round(card.x)).toBe(10);
    await page.screenshot({ path: testInfo.outputPath("settings-update-600x760.png"), fullPage: true });
  });
});
