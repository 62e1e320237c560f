import { expect, test } from "./fixtures";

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

test("at 600px wide, back from the settings page the rail marks and shows the first category, where the list starts", async ({ page }) => {
  await page.setViewportSize({ width: 600, height: 760 });
  await page.goto("/");
  const buttons = page.locator(".category-rail button");
  await buttons.filter({ hasText: "旗帜" }).click();
  await expect(page.locator('[data-group-id="flags"] .emoji-cell')).toHaveCount(270);
  await expect(buttons.filter({ hasText: "笑脸" })).not.toBeInViewport();
  await page.getByTitle("设置").click();
  await expect(page.locator(".settings-page")).toBeVisible();
  await page.getByRole("button", { name: "返回" }).click();
  expect(await page.locator(".emoji-list").evaluate((element) => element.scrollTop)).toBe(0);
  await expect(buttons.filter({ hasText: "笑脸" })).toHaveClass("active");
  await expect(buttons.filter({ hasText: "旗帜" })).not.toHaveClass("active");
  await expect(buttons.filter({ hasText: "笑脸" })).toBeInViewport();
});

// Where each cell's emoji sits: centred in the cell's square, or, when the glyph is wider than the
// cell (the largest size in the narrowest window), from the cell's left edge with the rest clipped.
test("an emoji sits in the middle of its cell, and a glyph wider than the cell starts at its left edge", async ({ page }) => {
  const placements = () =>
    page.locator(".emoji-cell").evaluateAll((cells) =>
      cells.slice(0, 40).map((cell) => {
        const box = cell.getBoundingClientRect();
        const glyph = cell.firstElementChild!.getBoundingClientRect();
        const border = 1;
        return {
          overflows: glyph.width > box.width - 2 * border,
          left: glyph.left - (box.left + border),
          dx: glyph.left + glyph.width / 2 - (box.left + box.width / 2),
          dy: glyph.top + glyph.height / 2 - (box.top + box.height / 2),
        };
      }),
    );
  await page.setViewportSize({ width: 1120, height: 760 });
  await page.goto("/");
  await expect(page.locator(".emoji-cell").first()).toBeVisible();
  const centred = await placements();
  expect(centred.filter((p) => p.overflows)).toEqual([]);
  for (const p of centred) {
    expect(Math.abs(p.dx)).toBeLessThanOrEqual(0.5);
    expect(Math.abs(p.dy)).toBeLessThanOrEqual(0.5);
  }

  await page.setViewportSize({ width: 600, height: 760 });
  await page.locator(".app-shell").evaluate((shell) => shell.style.setProperty("--emoji-size", "48px"));
  const crowded = await placements();
  const wide = crowded.filter((p) => p.overflows);
  expect(wide.length).toBeGreaterThan(0);
  for (const p of wide) expect(Math.abs(p.left)).toBeLessThanOrEqual(0.5);
  for (const p of crowded) expect(Math.abs(p.dy)).toBeLessThanOrEqual(0.5);
});
