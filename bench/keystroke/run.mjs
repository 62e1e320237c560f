// Keystroke to painted results, in the real window (the test build of the host under Xvfb, keys
// sent as X key events with xdotool) and in headless Chromium (the same page built into
// bench/out/keystroke, keys through Playwright), interleaved: one sample of a case in the window,
// then one in Chromium, round after round.
// Usage: node bench/keystroke/run.mjs BUILD_DIR   (needs DISPLAY; see bench/keystroke.bench.sh)
//
// Cases, each a keystroke that changes what the list shows:
//   "a"        the empty box (browse list) to 1,790 results, the browse list unmounted;
//   "gri→grin" 40 results to 10;
//   "笑"       the empty box to the results of one Chinese character;
//   clear      BackSpace on "a" (1,790 results) back to the browse list.
// Each sample runs from the keydown's time stamp to the second animation frame after the input
// was handled: the first frame's callbacks run after React's commit, and the second's once that
// frame (style, layout, paint of the new list) has been produced. Both legs are printed.
import { execFileSync } from "node:child_process";
import { join, resolve } from "node:path";
import { buildPage, launchChromium, servePage } from "../support/built-page.mjs";
import { launchTestHost } from "../support/test-host.mjs";

const root = resolve(import.meta.dirname, "../..");
const build = resolve(process.argv[2] ?? "build");
const out = resolve(process.env.KEYSTROKE_BENCH_OUT ?? join(root, "bench/out/keystroke"));
const ROUNDS = Number(process.env.KEYSTROKE_ROUNDS ?? 15);
const GOAL_A_WINDOW_MS = 100;

const CASES = [
  { name: '"a" (browse → 1,790)', before: "", key: "a", typed: "a" },
  { name: '"gri" → "grin"', before: "gri", key: "n", typed: "n" },
  { name: '"笑" (browse → results)', before: "", key: "笑", typed: "笑" },
  { name: 'clear "a" → browse', before: "a", key: "BackSpace", typed: "Backspace" },
];

// --- in-page helpers (run in both browsers) -------------------------------------------------------

// Sets the search box as typing would (React listens to the input event), then waits until the
// list shows the state and two frames have passed.
const settleScript = (text) => `
  const input = document.querySelector('.search-box input');
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  if (input.value !== ${JSON.stringify(text)}) {
    setter.call(input, ${JSON.stringify(text)});
    input.dispatchEvent(new Event('input', { bubbles: true }));
  }
  const shown = () => ${JSON.stringify(text)} === ''
    ? document.querySelector('.emoji-list:not(.emoji-list-simple) .emoji-grid') !== null
    : document.querySelector('.section-head span') !== null;
  while (!shown()) await new Promise((r) => requestAnimationFrame(r));
  for (let i = 0; i < 3; i++) await new Promise((r) => requestAnimationFrame(r));
  await new Promise((r) => setTimeout(r, 30));
  input.focus();
  return true;`;

// Arms a one-shot probe on the box: keydown time stamp, then the two frames after the input.
const armScript = `
  const input = document.querySelector('.search-box input');
  window.__keystroke = new Promise((resolve) => {
    let start = NaN;
    input.addEventListener('keydown', (event) => { start = event.timeStamp; }, { once: true });
    input.addEventListener('input', (event) => {
      if (Number.isNaN(start)) start = event.timeStamp;
      requestAnimationFrame(() => {
        const first = performance.now();
        requestAnimationFrame(() => {
          const head = document.querySelector('.section-head span');
          resolve({ first: first - start, painted: performance.now() - start,
                    shows: head ? head.textContent : 'browse',
                    cells: document.querySelectorAll('.emoji-cell').length });
        });
      });
    }, { once: true });
  });
  return true;`;

// The probe's answer; a key that never arrived fails the run instead of hanging it.
const resultScript = `return await Promise.race([window.__keystroke,
  new Promise((_, fail) => setTimeout(() => fail(new Error('no keystroke arrived')), 3000))]);`;

// --- the window ------------------------------------------------------------------------------------

async function launchWindow(executable, name) {
  const host = await launchTestHost(executable, { homePrefix: "pictorium-keystroke-" });
  const evaluate = host.evaluate;
  await host.until(`if (document.readyState !== 'complete' || !document.querySelector('.emoji-grid')) return false;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return true;`, 20);
  const xdotool = (...args) => execFileSync("xdotool", args, { encoding: "utf8" }).trim();
  const window = xdotool("search", "--onlyvisible", "--pid", String(host.pid), "--name", "^Pictorium$").split("\n")[0];
  // Keys go to the window with the X focus; GTK ignores the synthetic events xdotool sends otherwise.
  const focus = async () => {
    for (let attempt = 0; attempt < 50; attempt += 1) {
      xdotool("windowfocus", "--sync", window);
      if (await evaluate("return document.hasFocus();")) return;
      await new Promise((done) => setTimeout(done, 50));
    }
    throw new Error("the window did not take the focus");
  };
  await focus();
  return {
    name,
    focus,
    settle: (text) => evaluate(settleScript(text)),
    arm: () => evaluate(armScript),
    press: (c) => xdotool(c.key === "BackSpace" || (c.key.length === 1 && c.key < "\u0080") ? "key" : "type", "--window", window, c.key),
    result: () => evaluate(resultScript),
    close: () => host.close(),
  };
}

// --- Chromium -------------------------------------------------------------------------------------

async function openChromium(out, name) {
  const server = await servePage(out);
  const browser = await launchChromium();
  const context = await browser.newContext({ viewport: { width: 1120, height: 760 } });
  const page = await context.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.locator(".emoji-grid").first().waitFor();
  const evaluate = (body) => page.evaluate(`(async () => { ${body} })()`);
  return {
    name,
    focus: async () => {},
    settle: (text) => evaluate(settleScript(text)),
    arm: () => evaluate(armScript),
    press: (c) => (c.typed.length === 1 && c.typed >= "\u0080" ? page.keyboard.insertText(c.typed) : page.keyboard.press(c.typed === "Backspace" ? "Backspace" : c.typed)),
    result: () => evaluate(resultScript),
    async close() {
      await browser.close();
      server.close();
    },
  };
}

// --- run --------------------------------------------------------------------------------------------

const DEBUG = process.env.KEYSTROKE_DEBUG === "1";
async function sample(target, c) {
  if (DEBUG) console.error(`${target.name}: ${c.name}: settle`);
  await target.settle(c.before);
  await target.arm();
  if (DEBUG) console.error(`${target.name}: ${c.name}: press`);
  let result;
  for (let attempt = 1; !result; attempt += 1) {
    await target.press(c);
    try {
      result = await target.result();
    } catch (error) {
      // The window had not got the X focus yet: the key went nowhere and changed nothing.
      if (attempt === 3 || !String(error).includes("no keystroke arrived")) throw new Error(`${target.name}, ${c.name}: ${error.message}`);
      await target.focus();
      await target.arm();
    }
  }
  if (DEBUG) console.error(`${target.name}: ${c.name}: ${JSON.stringify(result)}`);
  return result;
}

const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  const median = sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
  return { min: sorted[0], median, max: sorted[sorted.length - 1] };
};
const fmt = ({ min, median, max }) => `${median.toFixed(0).padStart(4)} ms (${min.toFixed(0)}–${max.toFixed(0)})`;

// KEYSTROKE_HOST and KEYSTROKE_PAGE measure another build instead (a test host and its built page),
// e.g. the one before a change, in a run of its own: one window per display keeps the focus simple.
const page = process.env.KEYSTROKE_PAGE ? resolve(process.env.KEYSTROKE_PAGE) : out;
if (!process.env.KEYSTROKE_PAGE) {
  buildPage(root, out);
}
const targets = [
  await launchWindow(resolve(process.env.KEYSTROKE_HOST ?? join(build, "tests/pictorium_test_host")), "window"),
  await openChromium(page, "Chromium"),
];
const samples = new Map();
try {
  // One warm-up round, not counted: the first search builds the index, the first render of each
  // list shape compiles its code paths.
  for (let round = 0; round <= ROUNDS; round += 1) {
    for (const c of CASES) {
      for (const target of targets) {
        const s = await sample(target, c);
        if (round === 0) continue;
        const key = `${target.name}\u0000${c.name}`;
        if (!samples.has(key)) samples.set(key, []);
        samples.get(key).push(s);
      }
    }
  }
} finally {
  for (const target of targets) await target.close();
}

console.log(`keystroke to painted results, 1120x760, ${ROUNDS} interleaved rounds; median (min–max) in ms,`);
console.log(`to the frame painted [to the first frame after the commit]`);
for (const c of CASES) {
  const all = targets.map((t) => samples.get(`${t.name}\u0000${c.name}`));
  const shows = new Set(all.flat().map((s) => `${s.shows}/${s.cells}`));
  if (shows.size !== 1) throw new Error(`${c.name}: the pages showed ${[...shows].join(", ")}`);
  console.log(`${c.name}: shows ${[...shows][0].replace("/", ", cells in the DOM: ")}`);
  for (const [index, target] of targets.entries()) {
    const painted = stats(all[index].map((s) => s.painted));
    const first = stats(all[index].map((s) => s.first));
    console.log(`  ${target.name.padEnd(18)} ${fmt(painted).padEnd(22)} [${fmt(first)}]`);
  }
}
const a = stats(samples.get(`window\u0000${CASES[0].name}`).map((s) => s.painted));
console.log(`goal: "a" in the window <= ${GOAL_A_WINDOW_MS} ms median: ${a.median <= GOAL_A_WINDOW_MS ? "met" : "missed"} (${a.median.toFixed(0)} ms)`);
const ca = stats(samples.get(`Chromium\u0000${CASES[0].name}`).map((s) => s.painted));
console.log(`"a", window / Chromium: ${(a.median / ca.median).toFixed(2)}x`);
