import type { Page } from "@playwright/test";
import { expect, test } from "./fixtures";

// The head above a search's results, the favourites and the recents keeps its 52px whatever the
// list below holds; an empty list's message takes the rest of the column.

const EMPTY_LISTS = [
  {
    name: "a search without matches",
    open: (page: Page) => page.getByRole("searchbox", { name: "输入关键词搜索" }).fill("qqqzzzxx"),
    title: "🔍 搜索结果",
    message: "没有匹配的 emoji",
  },
  {
    name: "empty favourites",
    open: (page: Page) => page.getByRole("tab", { name: "收藏" }).click(),
    title: "⭐ 我的收藏",
    message: "暂无收藏的 emoji",
  },
  {
    name: "empty recents",
    open: (page: Page) => page.getByRole("tab", { name: "最近" }).click(),
    title: "🕘 最近复制",
    message: "暂无最近复制的 emoji",
  },
];

// The head's height, and the gaps between the message's box and the head above it and the column's
// inner bottom below it, in whole pixels.
const measure = (page: Page) =>
  page.locator(".emoji-section").evaluate((column) => {
    const head = column.querySelector(".section-head")!.getBoundingClientRect();
    const message = column.querySelector(".empty-state")!.getBoundingClientRect();
    const innerBottom = column.getBoundingClientRect().top + column.clientTop + column.clientHeight;
    return {
      head: Math.round(head.height),
      above: Math.round(message.top - head.bottom),
      below: Math.round(innerBottom - message.bottom),
    };
  });

for (const list of EMPTY_LISTS) {
  test(`${list.name}: the head keeps 52px and the message fills the rest of the column`, async ({ page }) => {
    await page.goto("/");
    await list.open(page);
    for (const width of [1120, 600]) {
      await page.setViewportSize({ width, height: 760 });
      await expect(page.locator(".section-head strong")).toHaveText(list.title);
      await expect(page.locator(".section-head span")).toHaveText("0 个");
      await expect(page.locator(".empty-state")).toHaveText(list.message);
      expect(await measure(page), `${width}px wide`).toEqual({ head: 52, above: 0, below: 0 });
    }
  });
}
