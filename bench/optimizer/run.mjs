// Optimizer page benchmark: builds the page into bench/out/optimizer, serves it from a loopback
// server of its own, and drives Debian's Chromium headless through Playwright, with 50 history
// items in local storage (no host, so the preferences fall back to it).
// Usage: node bench/optimizer/run.mjs   (bench/optimizer.bench.sh does this); OPTIMIZER_BENCH_OUT
// picks another build folder, so that two people measuring at once do not overwrite each other's.
// Figures (median of RUNS or KEYSTROKES, and the slowest), for two moments:
//   - the page shown with its 50 history items: a press on the Optimizer tab, coming from the empty
//     Recent tab with the history already read;
//   - a keystroke in the input field with the 50 items shown.
// For each, the renderer main thread's work from the event to the commit of the frame that shows
// its outcome (script, style, layout, paint; from a Chromium trace, idle gaps left out), which the
// goals are about, and the time to that frame painted, which adds the wait for the next frame.
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { buildPage, launchChromium, median, servePage } from "../support/built-page.mjs";
import { armKeystrokeProbe, nextFrame } from "../support/frame-timing.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "../..");
const out = resolve(process.env.OPTIMIZER_BENCH_OUT ?? join(repo, "bench/out/optimizer"));
const RUNS = 20;
const KEYSTROKES = 40;
const HISTORY_ITEMS = 50;

const GOAL_RENDER_MS = 16;
const GOAL_KEYSTROKE_MS = 1000 / 60;

// Texts of the length people optimise: a sentence or two, and the same with emoji added.
function historyItems() {
  const start = Date.UTC(2025, 0, 5, 6, 3);
  return Array.from({ length: HISTORY_ITEMS }, (_, i) => {
    const input = `第${i + 1}条文案：周末和朋友一起去公园野餐，记得带上水果、饮料和一块大大的野餐垫，下午再去湖边散步`;
    return {
      id: `${start - i * 60_000}-${(i + 10).toString(36).padStart(6, "k")}`,
      input,
      output: input.replace("野餐", "野餐🧺").replace("水果", "水果🍎").replace("散步", "散步🚶‍♀️🌅") + " ✨😊",
      createdAt: start - i * 60_000,
    };
  });
}

const TRACE_CATEGORIES = ["devtools.timeline", "disabled-by-default-devtools.timeline"];

// Main-thread busy time from the start of each `type` event to the end of the first frame commit
// after it: the union of the thread's slices in that span.
function mainThreadWork(events, type) {
  const slices = events.filter((event) => event.ph === "X" && event.dur);
  const isStart = (event) => event.name === "EventDispatch" && event.args?.data?.type === type;
  const first = slices.find(isStart);
  if (!first) throw new Error(`the trace holds no ${type} event`);
  const thread = slices.filter((event) => event.pid === first.pid && event.tid === first.tid).sort((a, b) => a.ts - b.ts);
  return thread.filter(isStart).map((start) => {
    const commit = thread.find((event) => event.name === "Commit" && event.ts > start.ts);
    if (!commit) throw new Error(`no frame was committed after a ${type} event`);
    const end = commit.ts + commit.dur;
    let busy = 0;
    let cursor = start.ts;
    for (const event of thread) {
      if (event.ts >= end) break;
      const from = Math.max(event.ts, cursor);
      const to = Math.min(event.ts + event.dur, end);
      if (to > from) {
        busy += to - from;
        cursor = to;
      }
    }
    return busy / 1000;
  });
}

async function traced(browser, page, action) {
  await browser.startTracing(page, { categories: TRACE_CATEGORIES });
  await action();
  return JSON.parse((await browser.stopTracing()).toString()).traceEvents;
}

// Arms a one-shot probe for the next press on the Optimizer tab: from the click's time stamp to
// the frame painted after the page's commit (seen by a mutation observer).
function armTabProbe() {
  const tab = document.querySelector(".feature-nav .optimizer-tab");
  window.__shown = new Promise((resolve) => {
    tab.addEventListener(
      "click",
      (event) => {
        const start = event.timeStamp;
        const observer = new MutationObserver(() => {
          if (!document.querySelector(".optimizer-page .optimizer-history-list")) return;
          observer.disconnect();
          requestAnimationFrame(() => {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => resolve({ painted: performance.now() - start });
            channel.port2.postMessage(0);
          });
        });
        observer.observe(document.querySelector(".emoji-section"), { childList: true, subtree: true });
      },
      { once: true, capture: true },
    );
  });
}

async function measureTabPress(browser, page) {
  const painted = [];
  const work = [];
  for (let i = 0; i < RUNS + 1; i += 1) {
    await page.locator(".feature-nav .recent-tab").click();
    await page.locator(".section-head").waitFor();
    await nextFrame(page);
    await page.evaluate(armTabProbe);
    let sample;
    const events = await traced(browser, page, async () => {
      await page.locator(".feature-nav .optimizer-tab").click();
      sample = await page.evaluate(() => window.__shown);
    });
    const cards = await page.locator(".optimizer-history-item").count();
    if (cards !== HISTORY_ITEMS) throw new Error(`the page showed ${cards} history items, expected ${HISTORY_ITEMS}`);
    if (i === 0) continue; // the first round warms the code paths
    painted.push(sample.painted);
    work.push(...mainThreadWork(events, "click"));
  }
  return { painted, work };
}

async function measureKeystrokes(browser, page) {
  const field = page.locator(".optimizer-field textarea");
  await field.fill("");
  await field.focus();
  const painted = [];
  const text = "abcdefghijklmnopqrstuvwxyz ".repeat(2);
  const press = async (i) => {
    await nextFrame(page);
    await page.evaluate(armKeystrokeProbe, ".optimizer-field textarea");
    await page.keyboard.press(text[i % text.length] === " " ? "Space" : text[i % text.length]);
    return page.evaluate(() => window.__keystroke);
  };
  await press(0); // warms the code paths
  const events = await traced(browser, page, async () => {
    for (let i = 1; i <= KEYSTROKES; i += 1) painted.push(await press(i));
  });
  const typed = await field.inputValue();
  if (typed.length !== KEYSTROKES + 1) throw new Error(`the field holds ${typed.length} characters, expected ${KEYSTROKES + 1}`);
  return { painted, work: mainThreadWork(events, "keydown") };
}

const ms = (value) => `${value.toFixed(1).padStart(6)} ms`;

buildPage(repo, out);
const server = await servePage(out);
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await launchChromium();
try {
  const context = await browser.newContext({ viewport: { width: 1120, height: 760 } });
  const page = await context.newPage();
  const items = historyItems();
  await page.addInitScript((stored) => localStorage.setItem("optimizerHistory", JSON.stringify(stored)), items);
  await page.goto(url);
  await page.locator(".emoji-grid").first().waitFor();
  // The first press reads the history; every later one finds it in the root state.
  await page.locator(".feature-nav .optimizer-tab").click();
  await page.locator(".optimizer-history-item").nth(HISTORY_ITEMS - 1).waitFor();

  const shown = await measureTabPress(browser, page);
  const keys = await measureKeystrokes(browser, page);
  await context.close();

  const figure = (values) => `${ms(median(values))} (${ms(Math.max(...values))})`;
  console.log(`headless Chromium, 1120x760, ${HISTORY_ITEMS} history items; median (slowest) of ${RUNS} presses and ${KEYSTROKES} keystrokes`);
  console.log(`Optimizer tab pressed, main-thread work to the frame  ${figure(shown.work)}   goal < ${GOAL_RENDER_MS} ms`);
  console.log(`  and to that frame painted (with the frame's wait)   ${figure(shown.painted)}`);
  console.log(`keystroke in the field, main-thread work to the frame ${figure(keys.work)}   goal < ${GOAL_KEYSTROKE_MS.toFixed(1)} ms (one frame)`);
  console.log(`  and to that frame painted (with the frame's wait)   ${figure(keys.painted)}`);
} finally {
  await browser.close();
  server.close();
}
