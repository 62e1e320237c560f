// Detail-pane benchmark: builds the page into bench/out/detail, serves it from a loopback server of
// its own, and drives Debian's Chromium headless through Playwright. The remote image hosts are
// answered inside the browser with a small PNG, so no request leaves the machine.
// Usage: node bench/detail/run.mjs   (bench/detail.bench.sh does this); DETAIL_BENCH_OUT picks
// another build folder.
// Figures (median; goals beside them):
//   - a click on a cell to the frame painted with the pane's new glyph and names, the previous
//     selection's extras on screen, 30 clicks over the first grid;
//   - the extras' render: from the start of the callback of the pane's 80ms timer to the frame
//     painted with the seven previews and two GIF cards, for the same 30 selections;
//   - the animated-emoji data: from the start of the callback of the pane's 600ms timer to the frame
//     painted with the animated section (fetch on loopback, parse, validation, index, render),
//     10 fresh pages.
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { buildPage, launchChromium, median, servePage } from "../support/built-page.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "../..");
const out = resolve(process.env.DETAIL_BENCH_OUT ?? join(repo, "bench/out/detail"));
const CLICKS = 30;
const PAGES = 10;

const GOAL_CLICK_MS = 16;
const GOAL_EXTRAS_MS = 30;

// A 1x1 PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4v5sBAAOsAc8UpFfpAAAAAElFTkSuQmCC",
  "base64",
);

// Runs in the page before its script: notes when the callbacks of the pane's two timers start.
function noteTimers() {
  const original = window.setTimeout;
  window.__timerStarted = {};
  window.setTimeout = function (callback, delay, ...rest) {
    if (typeof callback === "function" && (delay === 80 || delay === 600)) {
      const noted = (...args) => {
        window.__timerStarted[delay] = performance.now();
        return callback(...args);
      };
      return original.call(this, noted, delay, ...rest);
    }
    return original.call(this, callback, delay, ...rest);
  };
  // Resolves with performance.now() in the task after the next frame, once `ready()` holds.
  window.__paintedWhen = (ready) =>
    new Promise((resolve) => {
      const painted = () =>
        requestAnimationFrame(() => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => resolve(performance.now());
          channel.port2.postMessage(0);
        });
      if (ready()) return painted();
      const observer = new MutationObserver(() => {
        if (!ready()) return;
        observer.disconnect();
        painted();
      });
      observer.observe(document.body, { childList: true, subtree: true, characterData: true });
    });
}

// Arms a one-shot probe on cell `index`: from the click's time stamp to the frame painted with
// that emoji's glyph and names, then to the frame painted with its extras.
function armClickProbe(index) {
  const cell = document.querySelectorAll(".emoji-category-section .emoji-cell")[index];
  const emoji = cell.textContent;
  const label = cell.getAttribute("title");
  window.__click = new Promise((resolve) => {
    cell.addEventListener(
      "click",
      async (event) => {
        const start = event.timeStamp;
        const named = await window.__paintedWhen(
          () =>
            document.querySelector(".detail-emoji")?.textContent === emoji &&
            document.querySelector(".detail-pane h2")?.textContent === label,
        );
        const extras = await window.__paintedWhen(
          () =>
            document.querySelectorAll(".platform-preview-card").length === 7 &&
            document.querySelectorAll(".gif-resource-card").length === 2 &&
            document.querySelector(".detail-emoji")?.textContent === emoji,
        );
        resolve({ click: named - start, extras: extras - window.__timerStarted[80] });
      },
      { once: true, capture: true },
    );
  });
}

async function newPage(browser, url) {
  const context = await browser.newContext({ viewport: { width: 1120, height: 760 } });
  await context.grantPermissions(["clipboard-read", "clipboard-write"]);
  const page = await context.newPage();
  await page.route((address) => address.origin !== new URL(url).origin, (route) =>
    route.fulfill({ status: 200, contentType: "image/png", body: PNG }),
  );
  await page.addInitScript(noteTimers);
  await page.goto(url);
  await page.locator(".emoji-grid").first().waitFor();
  return { context, page };
}

async function measureClicks(browser, url) {
  const { context, page } = await newPage(browser, url);
  const cells = page.locator(".emoji-category-section .emoji-cell");
  const clicks = [];
  const extras = [];
  // One round more than measured: the first warms the code paths and mounts the extras.
  for (let i = 0; i <= CLICKS; i += 1) {
    await page.evaluate(armClickProbe, i + 1);
    await cells.nth(i + 1).click();
    const sample = await page.evaluate(() => window.__click);
    if (i > 0) {
      clicks.push(sample.click);
      extras.push(sample.extras);
    }
  }
  await context.close();
  return { click: median(clicks), extras: median(extras), clickMax: Math.max(...clicks), extrasMax: Math.max(...extras) };
}

async function measureData(browser, url) {
  const samples = [];
  for (let i = 0; i < PAGES; i += 1) {
    const { context, page } = await newPage(browser, url);
    const painted = page.evaluate(() =>
      window.__paintedWhen(() => document.querySelector(".animated-emoji-section") !== null),
    );
    await page.locator(".emoji-category-section .emoji-cell").first().click();
    const at = await painted;
    samples.push(at - (await page.evaluate(() => window.__timerStarted[600])));
    await context.close();
  }
  return median(samples);
}

const ms = (value) => `${value.toFixed(1).padStart(7)} ms`;

buildPage(repo, out);
const server = await servePage(out);
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await launchChromium();
try {
  const clicks = await measureClicks(browser, url);
  const data = await measureData(browser, url);
  console.log(`headless Chromium, 1120x760; goals beside the figures`);
  console.log(`click on a cell to glyph and names painted     ${ms(clicks.click)}   goal < ${GOAL_CLICK_MS} ms   (median of ${CLICKS}, max ${clicks.clickMax.toFixed(1)})`);
  console.log(`extras' timer to previews and GIF cards painted ${ms(clicks.extras)}   goal < ${GOAL_EXTRAS_MS} ms   (median of ${CLICKS}, max ${clicks.extrasMax.toFixed(1)})`);
  console.log(`data timer to animated section painted         ${ms(data)}   (fetch, parse, validation, index and render; median of ${PAGES} pages)`);
} finally {
  await browser.close();
  server.close();
}
