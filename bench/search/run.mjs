// Search benchmark: our catalogue search against emoji-mart's SearchIndex, in the same run.
// Usage: node --expose-gc bench/search/run.mjs   (bench/search.bench.sh does this)
// Builds four small bundles with the page's own Vite configuration into bench/out/search, then
// measures cold starts in fresh child processes and warm search calls in this process. Offline:
// nothing here opens a socket.
import { execFileSync } from "node:child_process";
import { mkdirSync, rmSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { QUERIES } from "./queries.mjs";

// Offline by construction: emoji-mart fetches its data from a CDN when init() gets none; make any
// such slip fail loudly instead of reaching the network.
globalThis.fetch = () => Promise.reject(new Error("the search benchmark runs offline"));

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "../..");
const out = join(repo, "bench/out/search");
const COLD_STARTS = 11;
const WARMUP_ROUNDS = 30;
const ROUNDS = 300;

const BUNDLES = {
  ourPage: "catalogue-page",
  ourSplit: "catalogue-split",
  peer: "peer",
  peerCode: "peer-code",
};
const bundleUrl = (name) => pathToFileURL(join(out, name, `${name}.js`)).href;

async function buildBundles() {
  const { build } = await import("vite");
  rmSync(out, { recursive: true, force: true });
  for (const name of Object.values(BUNDLES)) {
    mkdirSync(join(out, name), { recursive: true });
    await build({
      configFile: join(repo, "vite.config.ts"),
      logLevel: "error",
      build: {
        outDir: join(out, name),
        emptyOutDir: true,
        // An app build, not a library one, so the bundles are minified exactly like the page's.
        rollupOptions: {
          input: { [name]: join(here, `${name}.ts`) },
          preserveEntrySignatures: "strict",
          output: { entryFileNames: "[name].js" },
        },
      },
    });
  }
}

const now = () => Number(process.hrtime.bigint()) / 1e3; // microseconds
const gcHeap = () => {
  globalThis.gc();
  globalThis.gc();
  return process.memoryUsage().heapUsed;
};

// One cold start in this (fresh) process; prints its figures as JSON.
async function child(mode) {
  const figures = {};
  if (mode === "ourPage") {
    const h0 = gcHeap();
    const t0 = now();
    const m = await import(bundleUrl(BUNDLES.ourPage));
    m.searchEmojis("a");
    figures.loadMs = (now() - t0) / 1e3;
    figures.heap = gcHeap() - h0;
    figures.records = m.emojiCatalogue.length;
  } else if (mode === "ourSplit") {
    const data = await import(bundleUrl(BUNDLES.ourSplit));
    const t0 = now();
    const catalogue = await data.loadCatalogue();
    figures.buildMs = (now() - t0) / 1e3;
    // The page asks for the index once its first render is committed and builds it when idle;
    // here the idle callback runs at once, as on an idle page.
    let idleBuild;
    globalThis.requestIdleCallback = (callback) => {
      idleBuild = callback;
      return 1;
    };
    catalogue.buildSearchIndexWhenIdle();
    const t1 = now();
    idleBuild();
    const t2 = now();
    catalogue.searchEmojis("a");
    figures.idleIndexMs = (t2 - t1) / 1e3;
    figures.firstSearchMs = (now() - t2) / 1e3;
  } else if (mode === "peer") {
    const h0 = gcHeap();
    const t0 = now();
    const m = await import(bundleUrl(BUNDLES.peer));
    const t1 = now();
    await m.init({ data: m.data });
    const t2 = now();
    await m.SearchIndex.search("a"); // its search pool is made on first use
    const t3 = now();
    figures.loadMs = (t3 - t0) / 1e3;
    figures.buildMs = (t2 - t1) / 1e3;
    figures.firstSearchMs = (t3 - t2) / 1e3;
    figures.heap = gcHeap() - h0;
  } else if (mode === "peerCode") {
    const h0 = gcHeap();
    await import(bundleUrl(BUNDLES.peerCode));
    figures.heap = gcHeap() - h0;
  }
  process.stdout.write(JSON.stringify(figures));
}

function coldStart(mode) {
  const text = execFileSync(process.execPath, ["--expose-gc", fileURLToPath(import.meta.url), "--child", mode], {
    encoding: "utf8",
  });
  return JSON.parse(text);
}

const median = (xs) => quantile(xs, 0.5);
function quantile(xs, q) {
  const sorted = [...xs].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

async function main() {
  await buildBundles();

  // Cold starts, interleaved ours/peer so drift in the machine hits both alike.
  const cold = { ourPage: [], ourSplit: [], peer: [], peerCode: [] };
  for (let i = 0; i < COLD_STARTS; i++) for (const mode of Object.keys(cold)) cold[mode].push(coldStart(mode));
  const pick = (mode, field) => cold[mode].map((f) => f[field]);
  if (cold.ourPage[0].records !== 1914) throw new Error(`expected 1914 records, got ${cold.ourPage[0].records}`);

  // Warm search calls, one ours then one peer per query, queries in a fixed order.
  const ours = await import(bundleUrl(BUNDLES.ourPage));
  const peer = await import(bundleUrl(BUNDLES.peer));
  await peer.init({ data: peer.data });
  const oursTimes = [];
  const peerTimes = [];
  const oursTimesOfA = [];
  let sink = 0;
  for (let round = 0; round < WARMUP_ROUNDS + ROUNDS; round++) {
    for (const query of QUERIES) {
      let t = now();
      sink += ours.searchEmojis(query).length;
      const a = now() - t;
      t = now();
      sink += (await peer.SearchIndex.search(query))?.length ?? 0;
      const b = now() - t;
      if (round >= WARMUP_ROUNDS) {
        if (query === "a") oursTimesOfA.push(a);
        oursTimes.push(a);
        peerTimes.push(b);
      }
    }
  }
  if (sink === 0) throw new Error("no search answered anything");

  // Cold figures as min / median / max of the cold starts; ratios and goals on the medians.
  const spread = (xs, digits) => [quantile(xs, 0), median(xs), quantile(xs, 1)].map((v) => v.toFixed(digits)).join(" / ");
  const row = (label, ours, peer, unit, digits, goal) => {
    const ratio = peer ? (median(ours) / median(peer)).toFixed(2) : "";
    const cell = (xs) => (xs ? `${xs.length > 1 ? spread(xs, digits) : xs[0].toFixed(digits)} ${unit}` : "").padStart(26);
    console.log(`${label.padEnd(40)} ours ${cell(ours)}   peer ${cell(peer)}   ours/peer ${ratio.padStart(5)}   ${goal}`);
  };
  const mb = (bytes) => bytes / (1024 * 1024);
  const peerCodeHeap = median(pick("peerCode", "heap"));

  console.log(
    `peer: emoji-mart SearchIndex with @emoji-mart/data; ${QUERIES.length} queries x ${ROUNDS} rounds, ` +
      `${COLD_STARTS} cold starts each, interleaved; cold figures min / median / max, ratios of medians`,
  );
  row("search, median per query", [median(oursTimes)], [median(peerTimes)], "µs", 1, "goal: ours <= 30 µs");
  row("search, p95 per query", [quantile(oursTimes, 0.95)], [quantile(peerTimes, 0.95)], "µs", 1, "goal: ours <= 100 µs");
  row("catalogue build / peer init", pick("ourSplit", "buildMs"), pick("peer", "buildMs"), "ms", 2, "goal: ours <= 10 ms");
  row("search index build, when idle", pick("ourSplit", "idleIndexMs"), undefined, "ms", 2, "off the first keystroke");
  // The first search no longer builds anything; what is left is code running for the first time.
  row("first search (\"a\") after the idle build", pick("ourSplit", "firstSearchMs"), pick("peer", "firstSearchMs"), "ms", 2, "goal: ours <= 1 ms");
  row("later searches of \"a\", median", [median(oursTimesOfA) / 1e3], undefined, "ms", 2, "");
  row("module load + build + first search", pick("ourPage", "loadMs"), pick("peer", "loadMs"), "ms", 2, "(search first: ours builds its index)");
  row(
    "retained heap after first search",
    pick("ourPage", "heap").map(mb),
    pick("peer", "heap").map((heap) => mb(heap - peerCodeHeap)),
    "MiB",
    2,
    "goal: ours/peer <= 1",
  );
}

const childAt = process.argv.indexOf("--child");
if (childAt >= 0) await child(process.argv[childAt + 1]);
else await main();
