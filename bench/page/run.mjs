// Page benchmark: builds the page into bench/out/page, serves it from a loopback server of its
// own, and drives Debian's Chromium headless through Playwright.
// Usage: node bench/page/run.mjs   (bench/page.bench.sh does this); PAGE_BENCH_OUT picks another
// build folder, so that two people measuring at once do not overwrite each other's build.
// Figures:
//   - first category grid painted, from navigation start and from the end of the script's download
//     (the module then compiles, builds the catalogue and renders), median of 10 fresh pages, with
//     the part up to the grid's commit to the document shown apart from layout and paint;
//   - a keystroke in the search box to its results painted: "a" (1,790 results, all rendered at
//     once) typed into the empty box, and the last "g" of "grinning", median of 10 each;
//   - the built script module, decoded and brotli-compressed (quality 11).
import { readFileSync, readdirSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, constants as zlib } from "node:zlib";
import { buildPage, launchChromium, median, servePage } from "../support/built-page.mjs";
import { armKeystrokeProbe, nextFrame } from "../support/frame-timing.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "../..");
const out = resolve(process.env.PAGE_BENCH_OUT ?? join(repo, "bench/out/page"));
const RUNS = 10;

const GOAL_FIRST_GRID_MS = 150;
const GOAL_KEYSTROKE_MS = 100;

// Resolves after the frame that follows the first committed grid has been painted.
function watchFirstGrid() {
  window.__firstGrid = new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      if (!document.querySelector(".emoji-grid")) return;
      observer.disconnect();
      const committed = performance.now();
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          const script = performance.getEntriesByType("resource").find((entry) => entry.name.endsWith(".js"));
          resolve({ committed, painted: performance.now(), scriptLoaded: script ? script.responseEnd : NaN });
        };
        channel.port2.postMessage(0);
      });
    });
    observer.observe(document, { childList: true, subtree: true });
  });
}

async function measureFirstGrid(browser, url) {
  const samples = [];
  for (let i = 0; i < RUNS; i += 1) {
    const context = await browser.newContext({ viewport: { width: 1120, height: 760 } });
    const page = await context.newPage();
    await page.addInitScript(watchFirstGrid);
    await page.goto(url);
    samples.push(await page.evaluate(() => window.__firstGrid));
    await context.close();
  }
  return {
    fromNavigation: median(samples.map((s) => s.painted)),
    fromScriptLoaded: median(samples.map((s) => s.painted - s.scriptLoaded)),
    committedFromScriptLoaded: median(samples.map((s) => s.committed - s.scriptLoaded)),
  };
}

async function measureKeystroke(page, prefix, key, expectedCount) {
  const input = page.getByPlaceholder("输入关键词搜索");
  const samples = [];
  for (let i = 0; i < RUNS + 1; i += 1) {
    await input.fill(prefix);
    await nextFrame(page);
    await page.evaluate(armKeystrokeProbe, ".search-box input");
    await input.press(key);
    const elapsed = await page.evaluate(() => window.__keystroke);
    const count = await page.locator(".section-head span").textContent();
    if (count !== `${expectedCount} 个`) throw new Error(`"${prefix}${key}" showed ${count}, expected ${expectedCount}`);
    if (i > 0) samples.push(elapsed); // the first round warms the code paths
  }
  await input.fill("");
  return median(samples);
}

function moduleSizes() {
  const dir = join(out, "assets");
  const name = readdirSync(dir).find((file) => file.endsWith(".js"));
  const bytes = readFileSync(join(dir, name));
  const brotli = brotliCompressSync(bytes, { params: { [zlib.BROTLI_PARAM_QUALITY]: 11 } });
  return { name, decoded: bytes.length, brotli: brotli.length };
}

const ms = (value) => `${value.toFixed(1).padStart(7)} ms`;
const kib = (value) => `${(value / 1024).toFixed(1).padStart(8)} KiB`;

buildPage(repo, out);
const server = await servePage(out);
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await launchChromium();
try {
  const first = await measureFirstGrid(browser, url);
  const context = await browser.newContext({ viewport: { width: 1120, height: 760 } });
  const page = await context.newPage();
  await page.goto(url);
  await page.locator(".emoji-grid").first().waitFor();
  const keyA = await measureKeystroke(page, "", "a", 1790);
  const keyGrinning = await measureKeystroke(page, "grinnin", "g", 10);
  await context.close();
  const size = moduleSizes();

  console.log(`headless Chromium, 1120x760, median of ${RUNS}; goals beside the figures`);
  console.log(`first grid painted, from navigation start      ${ms(first.fromNavigation)}`);
  console.log(`first grid painted, after the script loaded    ${ms(first.fromScriptLoaded)}   goal < ${GOAL_FIRST_GRID_MS} ms`);
  console.log(`  of which: catalogue, first render and commit ${ms(first.committedFromScriptLoaded)}`);
  console.log(`keystroke to results painted, "a" (1,790)      ${ms(keyA)}   goal < ${GOAL_KEYSTROKE_MS} ms`);
  console.log(`keystroke to results painted, "grinning" (10)  ${ms(keyGrinning)}`);
  console.log(`script module ${size.name}: decoded ${kib(size.decoded)}, brotli ${kib(size.brotli)}`);
} finally {
  await browser.close();
  server.close();
}
