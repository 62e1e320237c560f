// Where the time of the page's two measured moments goes: a Chromium trace of the first load and
// of the keystroke "a" (1,790 results), printed as the main thread's timeline (script, style
// recalculation, layout with its dirty and total objects, pre-paint, intersection work, paint).
// A layout started by script shows the script's frames ("forced").
// Usage: node bench/page/trace.mjs [load|key]   (builds like run.mjs; PAGE_BENCH_OUT as there)
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { buildPage, launchChromium, servePage } from "../support/built-page.mjs";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const out = resolve(process.env.PAGE_BENCH_OUT ?? join(repo, "bench/out/page"));
const mode = process.argv[2] ?? "key";
const CATEGORIES = ["devtools.timeline", "disabled-by-default-devtools.timeline", "disabled-by-default-devtools.timeline.stack"];
const SHOWN = new Set(["EventDispatch", "FunctionCall", "v8.evaluateModule", "UpdateLayoutTree", "Layout", "PrePaint", "IntersectionObserverController::computeIntersections", "Paint", "Layerize", "Commit"]);

buildPage(repo, out);
const server = await servePage(out);
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await launchChromium();
let trace;
try {
  const page = await (await browser.newContext({ viewport: { width: 1120, height: 760 } })).newPage();
  if (mode === "load") {
    await page.goto("about:blank");
    await browser.startTracing(page, { categories: CATEGORIES });
    await page.goto(url);
    await page.locator(".emoji-grid").first().waitFor();
  } else {
    await page.goto(url);
    await page.locator(".emoji-grid").first().waitFor();
    const input = page.getByPlaceholder("输入关键词搜索");
    for (let round = 0; round < 3; round += 1) {
      // Warms the code paths and the fonts, as the benchmark's first round does.
      await input.press("a");
      await page.locator(".section-head").waitFor();
      await input.fill("");
      await page.locator(".emoji-category-section").first().waitFor();
    }
    await browser.startTracing(page, { categories: CATEGORIES });
    await input.press("a");
    await page.locator(".section-head").waitFor();
  }
  await page.evaluate(() => new Promise((done) => setTimeout(done, 500)));
  trace = JSON.parse((await browser.stopTracing()).toString()).traceEvents;
} finally {
  await browser.close();
  server.close();
}

// The renderer's main thread is the one that ran the layouts.
const slices = trace.filter((event) => event.ph === "X" && event.dur);
const mainThread = slices.find((event) => event.name === "Layout")?.tid;
const timeline = slices.filter((event) => event.tid === mainThread && SHOWN.has(event.name)).sort((a, b) => a.ts - b.ts);
const start = (mode === "load" ? timeline.find((event) => event.name === "v8.evaluateModule") : timeline.find((event) => event.args?.data?.type === "keydown"))?.ts ?? timeline[0].ts;
const frames = (stack) => (stack ?? []).slice(0, 3).map((frame) => `${frame.functionName || "?"}:${frame.lineNumber}`).join(" < ");
for (const event of timeline) {
  if (event.ts < start || event.dur < 200) continue;
  const data = event.args?.data ?? {};
  const begin = event.args?.beginData ?? {};
  let detail = "";
  if (event.name === "EventDispatch") detail = data.type;
  else if (event.name === "FunctionCall") detail = `${data.functionName || "?"} ${String(data.url ?? "").split("/").pop()}:${data.lineNumber}`;
  else if (event.name === "Layout") detail = `${begin.dirtyObjects}/${begin.totalObjects} objects${begin.stackTrace ? ` forced by ${frames(begin.stackTrace)}` : ""}`;
  else if (event.name === "UpdateLayoutTree") detail = `${event.args?.elementCount ?? "?"} elements${begin.stackTrace ? ` forced by ${frames(begin.stackTrace)}` : ""}`;
  console.log(`${((event.ts - start) / 1000).toFixed(1).padStart(7)} ms  ${(event.dur / 1000).toFixed(1).padStart(6)} ms  ${event.name} ${detail}`);
}
