// Where the time of a click on a cell goes, up to the pane's new glyph painted: a Chromium trace
// printed as the main thread's timeline (events, script, style, layout, pre-paint, paint), from
// the click's mousedown on. The previous selection's extras are on screen, as in run.mjs.
// Usage: node bench/detail/trace.mjs   (uses the build of run.mjs; DETAIL_BENCH_OUT as there)
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium, servePage } from "../support/built-page.mjs";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const out = resolve(process.env.DETAIL_BENCH_OUT ?? join(repo, "bench/out/detail"));
const CATEGORIES = ["devtools.timeline", "disabled-by-default-devtools.timeline", "disabled-by-default-devtools.timeline.stack"];
const SHOWN = new Set(["EventDispatch", "FunctionCall", "RunMicrotasks", "UpdateLayoutTree", "Layout", "PrePaint", "Paint", "Layerize", "Commit", "RasterTask"]);

const server = await servePage(out);
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await launchChromium();
let trace;
try {
  const context = await browser.newContext({ viewport: { width: 1120, height: 760 } });
  await context.grantPermissions(["clipboard-read", "clipboard-write"]);
  const page = await context.newPage();
  await page.route((address) => address.origin !== new URL(url).origin, (route) => route.fulfill({ status: 404 }));
  await page.goto(url);
  if (process.env.STYLE) await page.addStyleTag({ content: process.env.STYLE });
  const cells = page.locator(".emoji-category-section .emoji-cell");
  const settled = (emoji) =>
    page.waitForFunction(
      (e) => document.querySelector(".detail-emoji")?.textContent === e && document.querySelector(".gif-resource-card"),
      emoji,
    );
  for (let i = 1; i <= 5; i += 1) {
    await cells.nth(i).click();
    await settled(await cells.nth(i).textContent());
  }
  await browser.startTracing(page, { categories: CATEGORIES });
  await cells.nth(6).click();
  await settled(await cells.nth(6).textContent());
  trace = JSON.parse((await browser.stopTracing()).toString()).traceEvents;
} finally {
  await browser.close();
  server.close();
}

const slices = trace.filter((event) => event.ph === "X" && event.dur);
const mainThread = slices.find((event) => event.name === "Layout")?.tid;
const timeline = slices.filter((event) => SHOWN.has(event.name) && (event.tid === mainThread || event.name === "RasterTask")).sort((a, b) => a.ts - b.ts);
const start = timeline.find((event) => event.args?.data?.type === "mousedown")?.ts ?? timeline[0].ts;
for (const event of timeline) {
  if (event.ts < start || event.dur < 100 || event.ts - start > 150_000) continue;
  const data = event.args?.data ?? {};
  const begin = event.args?.beginData ?? {};
  let detail = "";
  if (event.name === "EventDispatch") detail = data.type;
  else if (event.name === "FunctionCall") detail = `${data.functionName || "?"}:${data.lineNumber}`;
  else if (event.name === "Layout") detail = `${begin.dirtyObjects}/${begin.totalObjects} objects`;
  else if (event.name === "UpdateLayoutTree") detail = `${event.args?.elementCount ?? "?"} elements`;
  const thread = event.tid === mainThread ? "" : " (raster)";
  console.log(`${((event.ts - start) / 1000).toFixed(1).padStart(7)} ms  ${(event.dur / 1000).toFixed(1).padStart(6)} ms  ${event.name}${thread} ${detail}`);
}
