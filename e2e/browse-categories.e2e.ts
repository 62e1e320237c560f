import { expect, test } from "./fixtures";
import { railButton, recordFirstCommit, section, sectionDistanceFromListTop } from "./browsing-helpers";

const CATEGORY_IDS = [
  "smileys-emotion", "people-body", "animals-nature", "food-drink", "travel-places",
  "activities", "objects", "symbols", "flags",
];

test("the first paint shows the nine categories and only the first grid", async ({ page }) => {
  await recordFirstCommit(page);
  await page.goto("/");
  await expect(page.locator(".category-rail button")).toHaveText(
    ["笑脸", "人物", "自然", "食物", "旅行", "活动", "物品", "符号", "旗帜"].map((label) => new RegExp(label)),
  );
  const first = await page.evaluate(() => window.__firstCommit);
  expect(first).toEqual({ sections: CATEGORY_IDS, grids: ["smileys-emotion"], placeholders: CATEGORY_IDS.slice(1) });
  await expect(railButton(page, "笑脸")).toHaveClass("active");
  // Categories far below the visible list stay placeholders until they come near.
  await expect(section(page, "smileys-emotion").locator(".emoji-cell")).toHaveCount(171);
  await expect(section(page, "flags").locator(".emoji-grid-placeholder")).toBeVisible();
  await expect(section(page, "flags").locator(".emoji-grid")).toHaveCount(0);
});

test("the placeholders hold the list near its final height", async ({ page }) => {
  await page.goto("/");
  const list = page.locator(".emoji-list");
  const before = await list.evaluate((element) => element.scrollHeight);
  await railButton(page, "旗帜").click();
  await expect(section(page, "flags").locator(".emoji-cell")).toHaveCount(270);
  // Render every grid on the way back up, then compare.
  for (const label of ["符号", "物品", "活动", "旅行", "食物", "自然", "人物"]) {
    await railButton(page, label).click();
  }
  await expect(page.locator(".emoji-grid-placeholder")).toHaveCount(0);
  const after = await list.evaluate((element) => element.scrollHeight);
  expect(Math.abs(after - before)).toBeLessThan(40);
});

test("a rail press renders that grid and jumps to it", async ({ page }) => {
  await page.goto("/");
  await expect(section(page, "activities").locator(".emoji-grid")).toHaveCount(0);
  await railButton(page, "活动").click();
  // Taken once the press has been handled, so it is no earlier than the press itself.
  const pressedAt = await page.evaluate(() => Date.now());
  await expect(railButton(page, "活动")).toHaveClass("active");
  await expect(section(page, "activities").locator(".emoji-cell")).toHaveCount(85);
  const list = page.locator(".emoji-list");
  await expect.poll(() => sectionDistanceFromListTop(page, "activities")).toBe(0);
  // Still active once the jump has ended and the list is nudged by a few pixels, after the 700ms in
  // which the scroll spy stands still after a press: the nudge must reach a spy that is listening.
  await page.waitForFunction((until) => Date.now() >= until, pressedAt + 700);
  await list.evaluate(
    (element) =>
      new Promise<void>((handled) => {
        // The page's scroll handler has run and its render has settled two frames after the event.
        element.addEventListener("scroll", () => requestAnimationFrame(() => requestAnimationFrame(() => handled())), {
          once: true,
        });
        element.scrollBy({ top: 5, behavior: "instant" });
      }),
  );
  await expect(railButton(page, "活动")).toHaveClass("active");
});

test("a jump to the last category ends at the list's scroll limit when the rest is shorter than the list", async ({ page }) => {
  // Tall enough that the flags section (about 2,300px) is shorter than the list.
  await page.setViewportSize({ width: 1120, height: 2800 });
  await page.goto("/");
  await railButton(page, "旗帜").click();
  const list = page.locator(".emoji-list");
  // Grids rendered on the way differ from their estimates by fractions of a pixel per row, so the
  // limit may move by a pixel or two after the jump has set its target.
  await expect
    .poll(() => list.evaluate((element) => Math.round(element.scrollHeight - element.clientHeight - element.scrollTop)))
    .toBeLessThanOrEqual(4);
  const flagsTop = await section(page, "flags").evaluate((element: HTMLElement) => element.offsetTop - element.parentElement!.offsetTop);
  expect(await list.evaluate((element) => element.scrollTop)).toBeLessThan(flagsTop);
});

test("scrolling the list turns categories active and renders the grids it reaches", async ({ page }) => {
  await page.goto("/");
  const list = page.locator(".emoji-list");
  await list.hover();
  await expect(railButton(page, "笑脸")).toHaveClass("active");
  const peopleTop = await section(page, "people-body").evaluate(
    (element: HTMLElement) => element.offsetTop - element.parentElement!.offsetTop,
  );
  // Just past the point where the people section comes within 72px of the top.
  await page.mouse.wheel(0, peopleTop - 40);
  await expect(railButton(page, "人物")).toHaveClass("active");
  await expect(section(page, "people-body").locator(".emoji-cell")).toHaveCount(388);
  await expect.poll(() => list.evaluate((element) => element.scrollTop)).toBeGreaterThanOrEqual(peopleTop - 72);
  await list.evaluate((element) => element.scrollTo({ top: 0, behavior: "instant" }));
  await expect(railButton(page, "笑脸")).toHaveClass("active");
});

test("after the settings page the list starts at its top, the rail marks its first category, and grids still render as they come near", async ({ page }) => {
  await page.goto("/");
  await railButton(page, "食物").click();
  await expect(section(page, "food-drink").locator(".emoji-cell")).toHaveCount(131);
  // The jump has ended before the settings page opens: on a slow machine it outlasts the scroll
  // spy's 700ms pause, and a jump cut short leaves the spy on a category it passed.
  await expect.poll(() => sectionDistanceFromListTop(page, "food-drink")).toBe(0);
  await expect(railButton(page, "食物")).toHaveClass("active");
  await page.getByTitle("设置").click();
  await page.getByRole("button", { name: "返回" }).click();
  const list = page.locator(".emoji-list");
  expect(await list.evaluate((element) => element.scrollTop)).toBe(0);
  await expect(railButton(page, "笑脸")).toHaveClass("active");
  await expect(page.locator(".category-rail button.active")).toHaveCount(1);
  // The grids rendered before stay rendered; those still far away are placeholders until reached.
  await expect(section(page, "food-drink").locator(".emoji-cell")).toHaveCount(131);
  await expect(section(page, "symbols").locator(".emoji-grid-placeholder")).toHaveCount(1);
  await list.evaluate((element: HTMLElement) => {
    const symbols = element.querySelector<HTMLElement>('[data-group-id="symbols"]')!;
    element.scrollTo({ top: symbols.offsetTop - element.offsetTop, behavior: "instant" });
  });
  await expect(section(page, "symbols").locator(".emoji-cell")).toHaveCount(224);
});
