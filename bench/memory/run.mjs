// Memory after use: the whole process tree's PSS after a search and a scroll through every
// category, for Pictorium and GNOME Characters, launched interleaved on one display with warm
// caches. Also the frame intervals of Pictorium's page during the search and the scroll, the
// baseline against which a change that releases memory must show no jank.
// Usage: node bench/memory/run.mjs BUILD_DIR [RUNS]   (needs DISPLAY; see bench/memory.bench.sh);
// MEMORY_BENCH_ONLY=NAME runs one program alone.
import { execFileSync, spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { launchTestHost, PAGE_SHOWN, stopProcess, throwawayHome } from "../support/test-host.mjs";

const build = resolve(process.argv[2] ?? "build");
const runs = Number(process.argv[3] ?? 5);
const settleMs = 5000; // after the last input, before the PSS is read: the same for every program
const goal = 1.1;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// One warm cache folder for every launch (fontconfig, Mesa's shader cache), and a fresh profile.
const warmCache = mkdtempSync(join(tmpdir(), "pictorium-memory-cache-"));

function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
  } catch {
    return 0;
  }
}

// PSS in KiB summed over `root` and every process descended from it, split into anonymous memory
// (heaps, caches), file-backed memory (mostly libraries) and shared memory (surfaces shared with
// the X server or between processes), and per process name.
function treePss(root) {
  const total = { pss: 0, anon: 0, file: 0, shmem: 0, byName: {} };
  for (const name of readdirSync("/proc")) {
    const pid = Number(name);
    if (!pid) continue;
    for (let p = pid; p > 1; p = parentOf(p)) {
      if (p !== root) continue;
      try {
        const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
        const field = (f) => Number(new RegExp(`^${f}:\\s+(\\d+)`, "m").exec(rollup)?.[1] ?? 0);
        const comm = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
        total.pss += field("Pss");
        total.anon += field("Pss_Anon");
        total.file += field("Pss_File");
        total.shmem += field("Pss_Shmem");
        total.byName[comm] = (total.byName[comm] ?? 0) + field("Pss");
      } catch {}
      break;
    }
  }
  return total;
}

// --- Pictorium, driven through the test host's control socket ---

// Frame intervals (ms, from requestAnimationFrame) while `work` runs, for the caller to report.
const framesDuring = (work) => `const frames = []; let last = performance.now(), on = true;
  const tick = (t) => { frames.push(t - last); last = t; if (on) requestAnimationFrame(tick); };
  requestAnimationFrame((t) => { last = t; requestAnimationFrame(tick); });
  const nextFrame = () => new Promise((d) => requestAnimationFrame(() => requestAnimationFrame(d)));
  await nextFrame();
  ${work}
  on = false; await nextFrame();
  return frames;`;

// A search as typed: "a", "gri", "grin", a Chinese character, then cleared; each answer painted.
const search = framesDuring(`const input = document.querySelector('input[role=searchbox]');
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  for (const q of ['a', 'gri', 'grin', '猫', '']) {
    setValue.call(input, q); input.dispatchEvent(new Event('input', { bubbles: true }));
    await nextFrame(); await new Promise((d) => setTimeout(d, 100));
  }`);

// The browse list scrolled from top to bottom by 240 px a frame, until every category's grid is
// rendered and the end is reached; then back to the top.
const scroll = framesDuring(`const list = document.querySelector('.emoji-list');
  list.scrollTop = 0; await nextFrame();
  for (let i = 0; i < 5000; i++) {
    list.scrollTop += 240;
    await new Promise((d) => requestAnimationFrame(d));
    const end = list.scrollTop + list.clientHeight >= list.scrollHeight - 1;
    if (end && !document.querySelector('.emoji-grid-placeholder')) break;
  }
  if (document.querySelector('.emoji-grid-placeholder')) throw new Error('a category was never rendered');
  list.scrollTop = 0;`);

async function pictorium() {
  const host = await launchTestHost(join(build, "tests/pictorium_test_host"), { homePrefix: "pictorium-memory-", cache: warmCache });
  await host.until(PAGE_SHOWN);
  const frames = [...(await host.evaluate(search)), ...(await host.evaluate(scroll))];
  await sleep(settleMs);
  const memory = treePss(host.pid);
  // The same use once more after the settle, when any release of memory has happened.
  const again = [...(await host.evaluate(search)), ...(await host.evaluate(scroll))];
  await host.close();
  return { pss: memory.pss, memory, frames, again };
}

// --- GNOME Characters, driven with xdotool ---

const x = (...args) => execFileSync("xdotool", args, { encoding: "utf8" }).trim();
const windowImage = (id) => execFileSync("import", ["-window", id, "rgb:-"], { maxBuffer: 1 << 26 });
const windowHash = (id) => createHash("sha1").update(windowImage(id)).digest("hex");

async function untilStill(id, step) {
  let before = windowHash(id);
  for (let i = 0; i < 400; i++) {
    await step();
    await sleep(150);
    const now = windowHash(id);
    if (now === before) return;
    before = now;
  }
}

// Its window is 800x600 at (0, 0) without a window manager: the search button at the top left,
// the nine emoji categories in the sidebar 42 px apart from y = 158, the grid to the right.
async function characters() {
  const { home, env } = throwawayHome("pictorium-memory-", warmCache);
  const app = spawn("gnome-characters", [], { env, stdio: "ignore" });
  let id = "";
  while (!id) {
    await sleep(50);
    try { id = x("search", "--onlyvisible", "--name", "Characters").split("\n")[0]; } catch {}
  }
  // Painted (more than a few colours, not only black) and still: the grid has shown.
  while (new Set(windowImage(id).filter((_, i) => i % 997 === 0)).size < 20) await sleep(50);
  await untilStill(id, async () => {});
  x("mousemove", "27", "28", "click", "1");
  await sleep(300);
  x("type", "--delay", "50", "a");
  await untilStill(id, async () => {});
  x("key", "Escape");
  await sleep(300);
  for (let row = 0; row < 9; row++) {
    x("mousemove", "105", String(158 + 42 * row), "click", "1");
    x("mousemove", "520", "320");
    await untilStill(id, async () => x("click", "--repeat", "30", "--delay", "4", "5"));
  }
  await sleep(settleMs);
  const memory = treePss(app.pid);
  await stopProcess(app);
  rmSync(home, { recursive: true, force: true });
  return { pss: memory.pss, memory };
}

// --- Runs, interleaved ---

const programs = [["pictorium", pictorium]];
if (existsSync("/usr/bin/gnome-characters")) programs.push(["gnome-characters", characters]);
const results = Object.fromEntries(programs.map(([name]) => [name, []]));
const only = process.env.MEMORY_BENCH_ONLY;
if (only) programs.splice(0, programs.length, ...programs.filter(([name]) => name === only));
// Round 0 is a warm-up, so that every measured launch finds warm caches.
for (let i = 0; i <= runs; i++) {
  for (const [name, run] of programs) {
    const result = await run();
    if (i > 0) results[name].push(result);
    process.stderr.write(`${name} ${i ? `run ${i}` : "warm-up"}: ${(result.pss / 1024).toFixed(1)} MiB ${JSON.stringify(result.memory)}\n`);
  }
}
rmSync(warmCache, { recursive: true, force: true });

const sorted = (v) => [...v].sort((a, b) => a - b);
const median = (v) => sorted(v)[Math.floor(v.length / 2)];
const pct = (v, p) => sorted(v)[Math.min(v.length - 1, Math.floor(v.length * p))];
const mib = (kib) => (kib / 1024).toFixed(1);
const range = (v) => `${mib(Math.min(...v))} / ${mib(median(v))} / ${mib(Math.max(...v))}`;

console.log(`tree PSS after a search and a scroll through every category, ${settleMs / 1000} s after the last input (MiB, min / median / max of ${runs}):`);
for (const [name] of programs) console.log(`  ${name.padEnd(18)} ${range(results[name].map((r) => r.pss))}`);
const peer = results["gnome-characters"];
if (peer) {
  const p = median(peer.map((r) => r.pss));
  const ours = results.pictorium ?? [];
  if (ours.length) {
    const v = ours.map((r) => r.pss / p);
    const m = median(ours.map((r) => r.pss)) / p;
    console.log(`  pictorium / gnome-characters: ${m.toFixed(2)}x of the medians (each run against that median ` +
      `${Math.min(...v).toFixed(2)}–${Math.max(...v).toFixed(2)})   goal <= ${goal}x: ${m <= goal ? "met" : "not met"}`);
  }
}
console.log("medians of the parts (MiB): anonymous / file-backed / shared memory; by process");
for (const [name] of programs) {
  const m = results[name].map((r) => r.memory);
  const names = [...new Set(m.flatMap((r) => Object.keys(r.byName)))];
  const parts = names.map((n) => `${n} ${mib(median(m.map((r) => r.byName[n] ?? 0)))}`).join(", ");
  console.log(`  ${name.padEnd(18)} ${mib(median(m.map((r) => r.anon)))} / ${mib(median(m.map((r) => r.file)))} / ` +
    `${mib(median(m.map((r) => r.shmem)))}; ${parts}`);
}
console.log("  (file-backed PSS is the libraries' share: it falls when other processes on the machine map the same libraries)");
console.log("frame intervals of the page during a search and a scroll (ms: median / p95 / max; frames over 50 ms):");
for (const name of ["pictorium"].filter((n) => results[n]?.length)) {
  for (const pass of ["frames", "again"]) {
    const all = results[name].flatMap((r) => r[pass]);
    const slow = all.filter((f) => f > 50).length;
    console.log(`  ${name.padEnd(18)} ${pass === "frames" ? "first use " : "after it  "} ` +
      `${median(all).toFixed(1)} / ${pct(all, 0.95).toFixed(1)} / ${Math.max(...all).toFixed(1)}; ${slow} of ${all.length}`);
  }
}
