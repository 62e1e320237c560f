import { expect, test } from "./fixtures";

test("typing a name shows the search results with their count", async ({ page }) => {
  await page.goto("/");
  await page.getByRole("searchbox", { name: "输入关键词搜索" }).fill("grinning");
  await expect(page.locator(".section-head strong")).toHaveText("🔍 搜索结果");
  await expect(page.locator(".section-head span")).toHaveText("10 个");
  await expect(page.locator(".emoji-cell")).toHaveCount(10);
  await expect(page.locator(".emoji-cell").first()).toHaveAttribute("title", "嘿嘿");
});

test("a query without matches shows the empty state", async ({ page }) => {
  await page.goto("/");
  await page.getByRole("searchbox", { name: "输入关键词搜索" }).fill("qqqzzzxx");
  await expect(page.locator(".section-head span")).toHaveText("0 个");
  await expect(page.locator(".empty-state")).toHaveText("没有匹配的 emoji");
});

test("the clear button ends the search and the category list comes back", async ({ page }) => {
  await page.goto("/");
  await page.getByRole("searchbox", { name: "输入关键词搜索" }).fill("cat");
  await page.getByRole("button", { name: "清空搜索" }).click();
  await expect(page.getByRole("searchbox", { name: "输入关键词搜索" })).toHaveValue("");
  await expect(page.locator(".section-head")).toHaveCount(0);
  await expect(page.locator('.emoji-category-section[data-group-id="smileys-emotion"] .emoji-cell')).toHaveCount(171);
});
