import type { Page } from "@playwright/test";
import { expect, expectLastToast, test } from "./fixtures";
import { ANIMATED_GIF_BASE, GIF_RESOURCE_BASE, PREVIEW_BASE, answerImageHosts } from "./image-hosts";

// The detail pane against the built page. The image hosts are answered by route interception; the
// host, where a test needs it, is faked at its seam (fixtures.ts); otherwise the web view's own
// clipboard and local storage serve.

test.use({ permissions: ["clipboard-read", "clipboard-write"] });

const DATA_PATH = "/data/animatedEmojiData.json";
const PLATFORMS = [
  ["apple", "Apple"],
  ["google", "Google"],
  ["x", "X"],
  ["facebook", "Facebook"],
  ["microsoft", "Microsoft"],
  ["samsung", "Samsung"],
  ["whatsapp", "WhatsApp"],
];

const pane = (page: Page) => page.locator(".detail-pane");
const previewCards = (page: Page) => pane(page).locator(".platform-preview-card");
const animatedSection = (page: Page) => pane(page).locator(".animated-emoji-section");
const heart = (page: Page) => pane(page).locator(".detail-icon-button").nth(1);

// Selects by pressing the emoji's cell in the results of a search for `query`.
async function select(page: Page, query: string, emoji: string) {
  await page.getByRole("searchbox", { name: "输入关键词搜索" }).fill(query);
  await page.locator(".emoji-list").getByText(emoji, { exact: true }).click();
  await expect(pane(page).locator(".detail-emoji")).toHaveText(emoji);
}

test("before the first selection the pane shows its hint", async ({ page }) => {
  await page.goto("/");
  const empty = pane(page).locator(".detail-empty");
  await expect(empty).toHaveText("点击 emoji 后会显示详情");
  await expect(empty.locator("svg")).toHaveCount(1);
});

test("shows the glyph, both names and the first 10 keywords, Chinese first, in the pane's order", async ({ page }) => {
  await answerImageHosts(page);
  await page.goto("/");
  await select(page, "thumbs up", "👍️");
  await expect(pane(page).locator("h2")).toHaveText("拇指向上");
  await expect(pane(page).locator("p")).toHaveText("thumbs up");
  await expect(pane(page).locator("dt")).toHaveText("标签");
  await expect(pane(page).locator("dd")).toHaveText("同意 / 好 / 手 / 拇指 / 真棒 / 赞 / 赞成 / 顶一下 / +1 / good");
  await expect(animatedSection(page)).toBeVisible();
  const order = await pane(page).evaluate((element) =>
    [...element.children].map((child) => child.className || child.tagName.toLowerCase()),
  );
  expect(order).toEqual([
    "detail-emoji",
    "detail-icon-actions",
    "h2",
    "p",
    "dl",
    "skin-section",
    "platform-preview-section",
    "animated-emoji-section",
    "gif-resource-section",
  ]);
});

test("a skin-tone button copies its variant, records it in the recents and keeps the selection", async ({ page }) => {
  await page.goto("/");
  await select(page, "thumbs up", "👍️");
  const section = pane(page).locator(".skin-section");
  await expect(section.locator(".skin-heading")).toHaveText("肤色变体");
  const buttons = section.locator(".skin-list button");
  await expect(buttons).toHaveText(["👍🏻", "👍🏼", "👍🏽", "👍🏾", "👍🏿"]);
  for (const title of await buttons.evaluateAll((all) => all.map((b) => b.getAttribute("title")))) {
    expect(title).toBe("复制表情");
  }
  await buttons.nth(2).click();
  await expectLastToast(page, "已复制 👍🏽");
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe("👍🏽");
  await expect(pane(page).locator(".detail-emoji")).toHaveText("👍️");
  await expect(pane(page).locator("h2")).toHaveText("拇指向上");
  await page.getByRole("searchbox", { name: "输入关键词搜索" }).fill("");
  await page.getByRole("tab", { name: "最近" }).click();
  await expect(page.locator(".emoji-list .emoji-cell")).toHaveText(["👍🏽", "👍️"]);
  // A variant selected from there shows its English name twice and has no skin tones.
  await page.locator(".emoji-list .emoji-cell").first().click();
  await expect(pane(page).locator("h2")).toHaveText("thumbs up: medium skin tone");
  await expect(pane(page).locator("p")).toHaveText("thumbs up: medium skin tone");
  await expect(pane(page).locator(".skin-section")).toHaveCount(0);
});

test("the heart adds the selection to the favourites and removes it again", async ({ page }) => {
  await page.goto("/");
  await select(page, "grinning", "😀");
  await expect(heart(page)).toHaveAttribute("title", "收藏");
  await expect(heart(page)).toHaveAccessibleName("收藏");
  await expect(heart(page).locator("svg")).toHaveAttribute("fill", "none");
  await heart(page).click();
  await expect(heart(page)).toHaveAttribute("title", "取消收藏");
  await expect(heart(page)).toHaveAccessibleName("取消收藏");
  await expect(heart(page).locator("svg")).toHaveAttribute("fill", "currentColor");
  await expectLastToast(page, "已复制 😀"); // the cell's copy; the heart has no toast
  await page.getByRole("searchbox", { name: "输入关键词搜索" }).fill("");
  await page.getByRole("tab", { name: "收藏" }).click();
  await expect(page.locator(".emoji-list .emoji-cell")).toHaveText(["😀"]);
  await heart(page).click();
  await expect(heart(page)).toHaveAttribute("title", "收藏");
  await expect(heart(page).locator("svg")).toHaveAttribute("fill", "none");
  await expect(page.getByText("暂无收藏的 emoji")).toBeVisible();
});

test("the copy button copies the selection", async ({ page }) => {
  await page.goto("/");
  await select(page, "thumbs up", "👍️");
  await page.evaluate(() => navigator.clipboard.writeText(""));
  await pane(page).getByRole("button", { name: "复制", exact: true }).click();
  await expectLastToast(page, "已复制 👍️");
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe("👍️");
});

test("the seven platform previews show with their addresses, and a failing one hides only its card", async ({ page }) => {
  const hosts = await answerImageHosts(page, ["/emoji-images/x/"]);
  await page.goto("/");
  await select(page, "technologist", "👩‍💻");
  await expect(pane(page).locator(".platform-preview-heading")).toHaveText("不同平台效果");
  await expect(previewCards(page)).toHaveCount(7);
  const cards = await previewCards(page).evaluateAll((all) =>
    all.map((card) => {
      const img = card.querySelector("img")!;
      return [img.getAttribute("src"), img.alt, img.loading, card.querySelector("span")!.textContent];
    }),
  );
  expect(cards).toEqual(
    PLATFORMS.map(([key, label]) => [`${PREVIEW_BASE}/emoji-images/${key}/1f469-200d-1f4bb.webp`, `${label} 女程序员`, "lazy", label]),
  );
  await expect(previewCards(page).nth(2)).toBeHidden();
  for (const index of [0, 1, 3, 4, 5, 6]) {
    await expect(previewCards(page).nth(index).locator("img")).toHaveJSProperty("complete", true);
    await expect(previewCards(page).nth(index)).toBeVisible();
  }
  // The cards after the hidden one move up: Facebook takes the third place of the first row.
  const apple = (await previewCards(page).nth(0).boundingBox())!;
  const facebook = (await previewCards(page).nth(3).boundingBox())!;
  expect(facebook.y).toBe(apple.y);
  expect(hosts.requests).toContain(`${PREVIEW_BASE}/emoji-images/x/1f469-200d-1f4bb.webp`);
});

test("the animated section shows for 😀 once the data has loaded, and never for an emoji without an entry", async ({ page }) => {
  await answerImageHosts(page);
  const dataRequests: string[] = [];
  let releaseData!: () => void;
  const dataHeld = new Promise<void>((resolve) => (releaseData = resolve));
  await page.route(`**${DATA_PATH}`, async (route) => {
    dataRequests.push(route.request().url());
    await dataHeld;
    await route.continue();
  });
  await page.goto("/");
  await expect(page.locator(".emoji-cell").first()).toBeVisible();
  expect(dataRequests).toEqual([]);

  await select(page, "grinning", "😀");
  await expect(previewCards(page)).toHaveCount(7);
  await expect.poll(() => dataRequests.length).toBe(1);
  await expect(animatedSection(page)).toHaveCount(0);
  releaseData();
  await expect(animatedSection(page)).toBeVisible();
  await expect(animatedSection(page).locator(".animated-emoji-heading")).toHaveText("动态 emoji");
  const img = animatedSection(page).locator(".animated-emoji-card img");
  await expect(img).toHaveAttribute("src", `${ANIMATED_GIF_BASE}/s/e/notoemoji/latest/1f600/512.gif`);
  await expect(img).toHaveAttribute("alt", "嘿嘿 动态 emoji");
  await expect(img).toHaveAttribute("loading", "lazy");
  await expect(animatedSection(page).getByRole("button", { name: "下载动态emoji" })).toHaveAttribute("title", "下载动态emoji");

  await select(page, "technologist", "👩‍💻");
  await expect(previewCards(page)).toHaveCount(7);
  await expect(animatedSection(page)).toHaveCount(0);
  // The record 263A finds the entry stored under its image set's code 263a_fe0f.
  await select(page, "smiling face", "☺️");
  await expect(animatedSection(page).locator("img")).toHaveAttribute(
    "src",
    `${ANIMATED_GIF_BASE}/s/e/notoemoji/latest/263a_fe0f/512.gif`,
  );
  expect(dataRequests).toHaveLength(1);
});

test("a failing animated image hides the whole animated section", async ({ page }) => {
  await answerImageHosts(page, ["/notoemoji/"]);
  await page.goto("/");
  await select(page, "grinning", "😀");
  await expect(previewCards(page)).toHaveCount(7);
  await expect(animatedSection(page)).toHaveCount(1);
  await expect(animatedSection(page)).toBeHidden();
  await expect(pane(page).locator(".gif-resource-card")).toHaveCount(2);
});

test("the two GIF resource cards show their images and download buttons", async ({ page }) => {
  await answerImageHosts(page, ["/images/emoji/apple/"]);
  await page.goto("/");
  await select(page, "thumbs up", "👍️");
  const heading = pane(page).locator(".gif-resource-heading");
  await expect(heading).toHaveText("GIF资源");
  await expect(heading).toHaveAttribute("title", "GIF格式资源可直接发送微信当表情包");
  const cards = pane(page).locator(".gif-resource-card");
  await expect(cards).toHaveCount(2);
  const shown = await cards.evaluateAll((all) =>
    all.map((card) => {
      const img = card.querySelector("img")!;
      const button = card.querySelector(".gif-resource-actions button")!;
      return [card.querySelector(".gif-resource-card-title")!.textContent, img.getAttribute("src"), img.alt, button.getAttribute("title"), button.getAttribute("aria-label")];
    }),
  );
  expect(shown).toEqual([
    ["安卓GIF", `${GIF_RESOURCE_BASE}/images/emoji/noto/1f44d.png?imageMogr2/thumbnail/160x/format/gif`, "安卓GIF 拇指向上", "下载安卓GIF", "下载安卓GIF"],
    ["苹果GIF", `${GIF_RESOURCE_BASE}/images/emoji/apple/1f44d.png?imageMogr2/format/gif`, "苹果GIF 拇指向上", "下载苹果GIF", "下载苹果GIF"],
  ]);
  // A GIF resource whose image fails keeps its card and its button.
  await expect(cards.nth(1)).toBeVisible();
  await expect(cards.nth(1).getByRole("button")).toBeVisible();
});

test.describe("downloads through the host", () => {
  // The host's downloads are held until the test answers or fails each one.
  test.beforeEach(async ({ host }) => {
    await host.install({ held: ["download"] });
  });

  test("save the animated emoji and the GIF resources under their names, each press its own download", async ({ page, host }) => {
    await answerImageHosts(page);
    await page.goto("/");
    await select(page, "grinning", "😀");
    const animated = animatedSection(page).getByRole("button", { name: "下载动态emoji" });
    await animated.click();
    // No busy state: a second press while the first runs starts another download.
    await expect(animated).toBeEnabled();
    await animated.click();
    await pane(page).getByRole("button", { name: "下载安卓GIF" }).click();
    await pane(page).getByRole("button", { name: "下载苹果GIF" }).click();
    const dynamic = { url: `${ANIMATED_GIF_BASE}/s/e/notoemoji/latest/1f600/512.gif`, filename: "emoji-1f600-dynamic.gif" };
    expect(await host.argsOf("download")).toEqual([
      dynamic,
      dynamic,
      { url: `${GIF_RESOURCE_BASE}/images/emoji/noto/1f600.png?imageMogr2/thumbnail/160x/format/gif`, filename: "emoji-1f600-android.gif" },
      { url: `${GIF_RESOURCE_BASE}/images/emoji/apple/1f600.png?imageMogr2/format/gif`, filename: "emoji-1f600-apple.gif" },
    ]);
    await host.answer(0);
    await expectLastToast(page, "GIF已保存到下载目录");
    await host.fail(2, "http_404");
    await expectLastToast(page, "GIF下载失败，请稍后再试");
    // Each download reports when it ends; the last to end shows.
    await host.answer(1);
    await expectLastToast(page, "GIF已保存到下载目录");
  });
});

test("a new selection starts the pane at its top", async ({ page }) => {
  await answerImageHosts(page);
  await page.goto("/");
  await select(page, "grinning", "😀");
  await expect(animatedSection(page)).toBeVisible();
  const scrolled = await pane(page).evaluate((element) => {
    element.scrollTop = element.scrollHeight;
    return element.scrollTop;
  });
  expect(scrolled).toBeGreaterThan(0);
  await select(page, "thumbs up", "👍️");
  expect(await pane(page).evaluate((element) => element.scrollTop)).toBe(0);
});

test("the pane is not displayed at 980px wide and narrower, nor beside the optimizer page", async ({ page }) => {
  await page.setViewportSize({ width: 981, height: 760 });
  await page.goto("/");
  await expect(pane(page)).toBeVisible();
  await page.setViewportSize({ width: 980, height: 760 });
  await expect(pane(page)).toBeHidden();
  // Selecting and copying still work.
  await page.locator(".emoji-cell").first().click();
  await expectLastToast(page, "已复制 😀");
  await page.setViewportSize({ width: 1120, height: 760 });
  await expect(pane(page).locator(".detail-emoji")).toHaveText("😀");
  await page.getByRole("tab", { name: "优化" }).click();
  await expect(pane(page)).toHaveCount(0);
});

test.describe("layout at 1120x760", () => {
  // Boxes of the pane's parts, as the style table sets them.
  async function boxes(page: Page, selector: string) {
    return pane(page)
      .locator(selector)
      .evaluateAll((all) => all.map((element) => element.getBoundingClientRect().toJSON() as DOMRect));
  }

  test("the glyph box, the grids and the image sizes", async ({ page }, testInfo) => {
    await answerImageHosts(page);
    await page.goto("/");
    await select(page, "thumbs up", "👍️");
    await expect(animatedSection(page).locator("img")).toHaveJSProperty("complete", true);
    const glyph = pane(page).locator(".detail-emoji");
    expect((await glyph.boundingBox())!.height).toBe(132);
    await expect(glyph).toHaveCSS("font-size", "62px");

    const rows = (rects: DOMRect[]) => [...new Set(rects.map((rect) => Math.round(rect.top)))].length;
    const columns = (rects: DOMRect[]) => [...new Set(rects.map((rect) => Math.round(rect.left)))].length;
    // Nothing sticks out sideways: every part is exactly as wide as the pane's content box.
    const widths = await pane(page).evaluate((element) => {
      const inner = element.clientWidth - 36;
      const parts = [...element.querySelectorAll(":scope > *, .skin-list, .platform-preview-list, .gif-resource-list")];
      return parts.map((part) => part.getBoundingClientRect().width - inner);
    });
    expect(widths.every((excess) => Math.abs(excess) < 0.5)).toBe(true);
    const skins = await boxes(page, ".skin-list button");
    expect([columns(skins), rows(skins)]).toEqual([5, 1]);
    expect(skins.every((rect) => Math.abs(rect.width - rect.height) < 0.5)).toBe(true);
    const previews = await boxes(page, ".platform-preview-card");
    expect([columns(previews), rows(previews)]).toEqual([3, 3]);
    const gifs = await boxes(page, ".gif-resource-card");
    expect([columns(gifs), rows(gifs)]).toEqual([2, 1]);
    for (const [selector, width, height] of [
      [".platform-preview-card img", 34, 34],
      [".animated-emoji-card img", 128, 128],
      [".gif-resource-card img", 88, 88],
      [".detail-icon-button", 34, 34],
      [".gif-download-icon-button", 34, 34],
      [".gif-resource-actions button", 34, 34],
    ] as const) {
      for (const rect of await boxes(page, selector)) expect([selector, rect.width, rect.height]).toEqual([selector, width, height]);
    }
    await page.screenshot({ path: testInfo.outputPath("detail-thumbs-up-1120x760.png") });
    await pane(page).evaluate((element) => (element.scrollTop = element.scrollHeight));
    await page.screenshot({ path: testInfo.outputPath("detail-thumbs-up-scrolled-1120x760.png") });
  });

  test("the glyph is twice the emoji size, at most 88px", async ({ page }) => {
    await page.addInitScript(() => localStorage.setItem("emojiSize", "48"));
    await page.goto("/");
    await page.locator(".emoji-cell").first().click();
    await expect(pane(page).locator(".detail-emoji")).toHaveCSS("font-size", "88px");
  });

  test("the empty state centres its icon and text in the pane", async ({ page }, testInfo) => {
    await page.goto("/");
    const paneBox = (await pane(page).boundingBox())!;
    const text = (await pane(page).locator(".detail-empty span").boundingBox())!;
    const icon = (await pane(page).locator(".detail-empty svg").boundingBox())!;
    expect(Math.abs(text.x + text.width / 2 - (paneBox.x + paneBox.width / 2))).toBeLessThan(1);
    expect(Math.abs(icon.x + icon.width / 2 - (paneBox.x + paneBox.width / 2))).toBeLessThan(1);
    expect(Math.round(text.y - (icon.y + icon.height))).toBe(10);
    const middle = (icon.y + text.y + text.height) / 2;
    expect(Math.abs(middle - (paneBox.y + paneBox.height / 2))).toBeLessThan(1);
    await page.screenshot({ path: testInfo.outputPath("detail-empty-1120x760.png") });
  });
});
