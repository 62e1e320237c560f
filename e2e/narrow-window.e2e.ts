import { expect, test } from "@playwright/test";

test("the full window shows the rail, the list and the detail column side by side", async ({ page }, testInfo) => {
  await page.setViewportSize({ width: 1120, height: 760 });
  await page.goto("/");
  await expect(page.locator(".detail-pane")).toBeVisible();
  const rail = (await page.locator(".category-rail").boundingBox())!;
  const list = (await page.locator(".emoji-section").boundingBox())!;
  const detail = (await page.locator(".detail-pane").boundingBox())!;
  expect(rail.x + rail.width).toBeLessThan(list.x);
  expect(list.x + list.width).toBeLessThan(detail.x);
  expect(Math.round(detail.width)).toBe(280);
  await page.screenshot({ path: testInfo.outputPath("browse-1120x760.png") });
});

test("at 900px wide the detail column is gone and the list takes its place", async ({ page }, testInfo) => {
  await page.setViewportSize({ width: 900, height: 760 });
  await page.goto("/");
  await expect(page.locator(".emoji-cell").first()).toBeVisible();
  await expect(page.locator(".detail-pane")).toBeHidden();
  const list = (await page.locator(".emoji-section").boundingBox())!;
  // The shell's 18px padding is all that remains to the right of the list.
  expect(Math.round(900 - (list.x + list.width))).toBe(18);
  await page.screenshot({ path: testInfo.outputPath("browse-900x760.png") });
});

test("at 600px wide the rail is one horizontal row above the list", async ({ page }, testInfo) => {
  await page.setViewportSize({ width: 600, height: 760 });
  await page.goto("/");
  const buttons = page.locator(".category-rail button");
  await expect(buttons).toHaveCount(9);
  const tops = await buttons.evaluateAll((elements) => elements.map((element) => element.getBoundingClientRect().top));
  expect(new Set(tops).size).toBe(1);
  const rail = (await page.locator(".category-rail").boundingBox())!;
  const list = (await page.locator(".emoji-section").boundingBox())!;
  expect(rail.y + rail.height).toBeLessThanOrEqual(list.y);
  expect(await page.locator(".category-rail").evaluate((element) => element.scrollWidth > element.clientWidth)).toBe(true);
  await page.screenshot({ path: testInfo.outputPath("browse-600x760.png") });
  // A press on a category off to the right brings its button into view.
  await buttons.filter({ hasText: "旗帜" }).click();
  await expect(buttons.filter({ hasText: "旗帜" })).toHaveClass("active");
  await expect(buttons.filter({ hasText: "旗帜" })).toBeInViewport();
});
