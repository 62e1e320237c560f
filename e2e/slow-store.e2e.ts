import type { Page } from "@playwright/test";
import { expect, test, type HostFake } from "./fixtures";
import { answerImageHosts } from "./image-hosts";

// A list pressed open while its first read is still out, with a change waiting on that read. The
// host is faked at its seam (fixtures.ts) with the store's reads held until the test answers them,
// so the presses land during the read whatever the machine's speed.

const favouritesTab = (page: Page) => page.getByRole("tab", { name: "收藏" });
const optimizerTab = (page: Page) => page.getByRole("tab", { name: "优化" });
const heart = (page: Page) => page.locator(".detail-pane .detail-icon-button").nth(1);
const cells = (page: Page) => page.locator(".emoji-list .emoji-cell");
const historyInputs = (page: Page) => page.locator(".optimizer-history-input");

// How many times the page read `key` from the store.
async function readsOf(host: HostFake, key: string) {
  return (await host.argsOf("plugin:store|get")).filter((args) => args.key === key).length;
}

test("a heart pressed before the Favourites tab, both during the first read, stays in the list and the file", async ({ page, host }) => {
  await host.install({ store: { favorites: ["1F600"] }, held: ["plugin:store|get"] });
  await answerImageHosts(page);
  await page.goto("/");
  await cells(page).getByText("😄", { exact: true }).click();
  await expect(page.locator(".detail-pane .detail-emoji")).toHaveText("😄");
  await heart(page).click();
  await favouritesTab(page).click();
  // The tab shows what the window holds until the read answers.
  await expect(page.locator(".section-head")).toHaveText("⭐ 我的收藏0 个");

  await host.answerRead("favorites");
  await expect(cells(page)).toHaveText(["😄", "😀"]);
  await expect(page.locator(".section-head span")).toHaveText("2 个");
  await expect(heart(page)).toHaveAttribute("title", "取消收藏");
  await expect(heart(page).locator("svg")).toHaveAttribute("fill", "currentColor");
  await expect.poll(async () => (await host.savedStore())?.favorites).toEqual(["1F604", "1F600"]);
  expect(await readsOf(host, "favorites")).toBe(1);
});

test("a result added during the history's first read stays listed after a second press of the Optimizer tab", async ({ page, host }) => {
  const older = { id: "1-a", input: "旧的", output: "旧的 ✨", createdAt: 1 };
  await host.install({ store: { optimizerHistory: [older] }, held: ["plugin:store|get"] });
  await page.route(
    (url) => url.pathname.startsWith("/webhook/"),
    (route) => {
      const text = new URL(route.request().url()).searchParams.get("text") ?? "";
      return route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ output: `${text} ✨` }) });
    },
  );
  await page.goto("/");
  await optimizerTab(page).click();
  await expect(page.locator(".optimizer-history-empty")).toHaveText("暂无优化记录");
  await page.getByPlaceholder("为你的文案添加合适的emoji，请输入文案开始优化").fill("周末去爬山");
  await page.locator(".optimizer-actions .primary-button").click();
  // The result shows; its history item waits for the read.
  await expect(page.locator(".optimizer-result-body")).toHaveValue("周末去爬山 ✨");
  await expect(page.locator(".optimizer-actions .primary-button")).toHaveText("正在优化");
  await optimizerTab(page).click();

  await host.answerRead("optimizerHistory");
  await expect(page.locator(".optimizer-actions .primary-button")).toHaveText("✨优化");
  await expect(historyInputs(page)).toHaveText(["周末去爬山", "旧的"]);
  await expect
    .poll(async () => ((await host.savedStore())?.optimizerHistory as (typeof older)[] | undefined)?.map((item) => item.input))
    .toEqual(["周末去爬山", "旧的"]);
  expect(await readsOf(host, "optimizerHistory")).toBe(1);
});
