import { expect, test } from "./fixtures";
import { section, toastsShown } from "./browsing-helpers";

// No host: the web view's own clipboard serves. The toasts are recorded by the fixtures' page.
test.use({ permissions: ["clipboard-read", "clipboard-write"] });

test.beforeEach(async ({ page }) => {
  await page.goto("/");
});

test("clicking a cell copies its emoji and says so in the toast", async ({ page }) => {
  await page.getByRole("searchbox", { name: "输入关键词搜索" }).fill("grinning");
  await page.locator(".emoji-cell").first().click();
  await expect.poll(() => toastsShown(page)).toEqual(["已复制 😀"]);
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe("😀");
  // The toast goes on its own.
  await expect(page.getByRole("status")).toHaveCount(0);
});

test("Space on a focused cell copies it without scrolling the list", async ({ page }) => {
  const cell = section(page, "smileys-emotion").locator(".emoji-cell").nth(2);
  await cell.focus();
  // The key goes to whatever holds the focus when it arrives.
  await expect(cell).toBeFocused();
  await page.keyboard.press("Space");
  await expect.poll(() => toastsShown(page)).toEqual(["已复制 😄"]);
  expect(await page.locator(".emoji-list").evaluate((element) => element.scrollTop)).toBe(0);
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe("😄");
});

test("a copied emoji shows first in the Recent tab, and copying it there keeps the order", async ({ page }) => {
  const grid = section(page, "smileys-emotion").locator(".emoji-cell");
  await grid.nth(0).click();
  await expect.poll(() => toastsShown(page)).toEqual(["已复制 😀"]);
  await grid.nth(1).click();
  await expect.poll(() => toastsShown(page)).toEqual(["已复制 😀", "已复制 😃"]);
  await page.getByRole("tab", { name: "最近" }).click();
  await expect(page.locator(".section-head")).toContainText("🕘 最近复制");
  await expect(page.locator(".emoji-cell")).toHaveText(["😃", "😀"]);
  await page.locator(".emoji-cell").nth(1).click();
  await expect.poll(() => toastsShown(page)).toEqual(["已复制 😀", "已复制 😃", "已复制 😀"]);
  await expect(page.locator(".emoji-cell")).toHaveText(["😃", "😀"]);
});
