// Animated-emoji data benchmark.
// Usage: node --expose-gc bench/animated-data/run.mjs   (bench/animated-data.bench.sh does this);
// ANIMATED_BENCH_OUT picks another build folder, so that two runs at once do not share one.
// Builds the loader and index with the page's own Vite configuration (which also copies the data
// file beside them), serves both from a loopback server of its own with caching off, and measures:
//   - in headless Chromium: loadAnimatedEmojiData (fetch, parse, validate) + buildAnimatedEmojiIndex,
//     the first call in a fresh page (as the detail pane makes it, once per run; median of 15
//     pages) and repeated calls in one warm page (median of 100), each also split into the request
//     alone and the page's own work alone (the first-call split in 15 other fresh pages);
//   - in this process: bytes allocated per index lookup, and per lookup with the hex code
//     normalised first as the detail pane does, over 200,000 lookups with no collection between.
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, extname, join, resolve } from "node:path";
import { PerformanceObserver, performance } from "node:perf_hooks";
import { fileURLToPath, pathToFileURL } from "node:url";
import { getHeapSpaceStatistics } from "node:v8";
import { launchChromium } from "../support/built-page.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "../..");
const out = resolve(process.env.ANIMATED_BENCH_OUT ?? join(repo, "bench/out/animated-data"));
const FRESH_PAGES = 15;
const WARM_RUNS = 100;
const LOOKUPS = 200_000;
const GOAL_MS = 5;
const EXPECTED_KEYS = 669;

async function build() {
  const { build } = await import("vite");
  await build({
    configFile: join(repo, "vite.config.ts"),
    logLevel: "error",
    build: {
      outDir: out,
      emptyOutDir: true,
      rollupOptions: {
        input: { entry: join(here, "entry.ts") },
        preserveEntrySignatures: "strict",
        output: { entryFileNames: "[name].js" },
      },
    },
  });
}

const TYPES = { ".js": "text/javascript", ".json": "application/json" };
const PAGE = '<!doctype html><script type="module">import * as m from "/entry.js"; window.bench = m;</script>';

function serve() {
  const server = createServer((request, response) => {
    const path = new URL(request.url, "http://x").pathname;
    const headers = { "cache-control": "no-store" };
    if (path === "/") {
      response.writeHead(200, { ...headers, "content-type": "text/html" }).end(PAGE);
      return;
    }
    const file = join(out, path);
    if (!file.startsWith(out + "/")) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = readFileSync(file);
      response.writeHead(200, { ...headers, "content-type": TYPES[extname(file)] ?? "application/octet-stream" }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done(server)));
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// Runs in the page: `runs` rounds, each of one timed call of load + index (checked) when `whole`,
// and of the request alone (fetch and body) then the page's own work alone (parse, validate,
// index) when `split`.
async function loadAndIndex({ runs, whole, split }) {
  const { buildAnimatedEmojiIndex, loadAnimatedEmojiData, validateAnimatedEmojiData } = window.bench;
  const times = { whole: [], request: [], work: [] };
  for (let i = 0; i < runs; i += 1) {
    if (whole) {
      const start = performance.now();
      const index = buildAnimatedEmojiIndex(await loadAnimatedEmojiData());
      times.whole.push(performance.now() - start);
      if (index.size !== 669) throw new Error(`the index holds ${index.size} keys`);
    }
    if (split) {
      let start = performance.now();
      const response = await fetch("/data/animatedEmojiData.json", { headers: { Accept: "application/json" } });
      const text = await response.text();
      times.request.push(performance.now() - start);
      start = performance.now();
      buildAnimatedEmojiIndex(validateAnimatedEmojiData(JSON.parse(text)));
      times.work.push(performance.now() - start);
    }
  }
  return times;
}

async function measureInChromium(url) {
  const browser = await launchChromium();
  try {
    const inFreshPage = async (what) => {
      const context = await browser.newContext();
      const page = await context.newPage();
      await page.goto(url);
      await page.waitForFunction(() => window.bench !== undefined);
      const times = await page.evaluate(loadAndIndex, { runs: 1, ...what });
      await context.close();
      return times;
    };
    const first = { whole: [], request: [], work: [] };
    for (let i = 0; i < FRESH_PAGES; i += 1) {
      first.whole.push(...(await inFreshPage({ whole: true })).whole);
      const split = await inFreshPage({ split: true });
      first.request.push(...split.request);
      first.work.push(...split.work);
    }
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.bench !== undefined);
    await page.evaluate(loadAndIndex, { runs: 10, whole: true, split: true }); // warms the code paths
    const warm = await page.evaluate(loadAndIndex, { runs: WARM_RUNS, whole: true, split: true });
    await context.close();
    const medians = (times) => ({ whole: median(times.whole), request: median(times.request), work: median(times.work) });
    return { first: medians(first), warm: medians(warm) };
  } finally {
    await browser.close();
  }
}

// Collections seen by this process; a forced one is awaited until its entry arrives, by which
// time every earlier one's has too.
const collections = [];
let onCollection = () => {};
new PerformanceObserver((list) => {
  collections.push(...list.getEntries());
  onCollection();
}).observe({ entryTypes: ["gc"] });

async function collect() {
  const seen = collections.length;
  globalThis.gc();
  while (collections.length === seen) await new Promise((done) => (onCollection = done));
}

const youngUsed = () => getHeapSpaceStatistics().find((space) => space.space_name === "new_space").space_used_size;

// Bytes of the young generation taken by `count` calls of `call` (where every short-lived object
// is born; compiled code lives elsewhere), or NaN when a collection ran meanwhile:
// bench/animated-data.bench.sh gives the young generation room enough that none should.
async function youngGrowth(call, count) {
  await collect();
  let found = 0;
  const start = performance.now();
  const before = youngUsed();
  for (let i = 0; i < count; i += 1) if (call(i) !== null) found += 1;
  const after = youngUsed();
  const end = performance.now();
  await collect();
  if (found === 0) throw new Error("nothing was found");
  const ran = collections.some((entry) => entry.startTime >= start && entry.startTime <= end);
  return ran ? Number.NaN : after - before;
}

async function measureLookups() {
  const m = await import(pathToFileURL(join(out, "entry.js")).href);
  const file = JSON.parse(readFileSync(join(out, "data/animatedEmojiData.json"), "utf8"));
  const index = m.buildAnimatedEmojiIndex(m.validateAnimatedEmojiData(file));
  if (index.size !== EXPECTED_KEYS) throw new Error(`the index holds ${index.size} keys`);
  // Hex codes as the pane has them: every entry's, and as many that find nothing (variants).
  const hexcodes = Object.values(file)
    .flat()
    .flatMap((entry) => [entry.hexcode, `${entry.hexcode}-1F3FB`]);
  const keys = hexcodes.map((hexcode) => m.normalizeEmojiCode(hexcode));
  const calls = {
    // The loop and the key pick alone, so that what the harness itself allocates is taken off.
    baseline: (i) => keys[i % keys.length],
    keyed: (i) => index.get(keys[i % keys.length]) ?? null,
    normalised: (i) => index.get(m.normalizeEmojiCode(hexcodes[i % hexcodes.length])) ?? null,
  };
  for (const call of Object.values(calls)) await youngGrowth(call, LOOKUPS); // warms each path
  const growth = {};
  for (const [name, call] of Object.entries(calls)) growth[name] = await youngGrowth(call, LOOKUPS);
  const perLookup = (name) => Math.max(0, growth[name] - growth.baseline) / LOOKUPS;
  return { keyed: perLookup("keyed"), normalised: perLookup("normalised") };
}

await build();
const server = await serve();
try {
  const timing = await measureInChromium(`http://127.0.0.1:${server.address().port}/`);
  const bytes = await measureLookups();
  const ms = (value) => `${value.toFixed(2).padStart(6)} ms`;
  const bytesPer = (value) => (Number.isNaN(value) ? "  (a collection ran; run again)" : `${value.toFixed(2).padStart(6)} B`);
  console.log("headless Chromium, loopback HTTP server, caching off; goals beside the figures");
  console.log(`fetch + validate + index, first call in a fresh page  ${ms(timing.first.whole)}   goal: median < ${GOAL_MS} ms (${FRESH_PAGES} pages)`);
  console.log(`  the request alone (fetch and body), first call      ${ms(timing.first.request)}   (${FRESH_PAGES} other pages)`);
  console.log(`  parse + validate + index alone, first call          ${ms(timing.first.work)}`);
  console.log(`fetch + validate + index, repeated in a warm page     ${ms(timing.warm.whole)}   goal: median < ${GOAL_MS} ms (${WARM_RUNS} runs)`);
  console.log(`  the request alone (fetch and body), warm            ${ms(timing.warm.request)}`);
  console.log(`  parse + validate + index alone, warm                ${ms(timing.warm.work)}`);
  console.log(`Node, ${LOOKUPS} lookups, half of them misses, net of the loop's own allocation:`);
  console.log(`allocated per index lookup                            ${bytesPer(bytes.keyed)}   goal: 0 B`);
  console.log(`allocated per lookup with normalizeEmojiCode first    ${bytesPer(bytes.normalised)}   (the key text the pane builds)`);
} finally {
  server.close();
}
