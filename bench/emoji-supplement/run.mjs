// The emoji supplement's cost: its size, what it adds to the executable and to the embedded page
// table, and its effect on start-up: the page-side work of the document-start script that adds it
// (decoding the font's base64 and making the FontFace), timed inside the real web view, next to the
// whole exec-to-first-paint time of the test host. Median of 5 fresh launches.
// Usage: node bench/emoji-supplement/run.mjs BUILD_DIR   (needs DISPLAY; see the .bench.sh)
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, statSync, mkdirSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

const root = resolve(import.meta.dirname, "../..");
const build = resolve(process.argv[2] ?? "build");
const font = readFileSync(join(root, "shell/fonts/emoji-supplement.ttf"));
const range = /kEmojiSupplementRange\[\] = "([^"]*)"/.exec(readFileSync(join(root, "shell/fonts/emoji_supplement.h"), "utf8"))[1];
const runs = 5;

// The same work as the shell's document-start script for the supplement's face (fonts.cc).
const base64 = font.toString("base64");
const pageWork = `const started = performance.now();
  const text = atob(${JSON.stringify(base64)}); const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  const face = new FontFace("Emoji supplement bench", bytes, { weight: "1 1000", unicodeRange: ${JSON.stringify(range)} });
  document.fonts.add(face);
  const took = performance.now() - started;
  return { took, status: face.status };`;

const pageReady = `const root = document.getElementById('root');
  if (document.readyState !== 'complete' || !root || root.childElementCount === 0) return false;
  await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  return true;`;

async function launch() {
  const home = mkdtempSync(join(tmpdir(), "pictorium-bench-"));
  for (const sub of [".local/share", ".cache", ".config"]) mkdirSync(join(home, sub), { recursive: true });
  const socket = join(home, "control.sock");
  let connection;
  const connected = new Promise((done) => {
    const server = createServer((c) => { connection = c; server.close(); done(); });
    server.listen(socket);
  });
  const started = performance.now();
  const host = spawn(join(build, "tests/pictorium_test_host"), [], {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, ".local/share"), XDG_CACHE_HOME: join(home, ".cache"),
           XDG_CONFIG_HOME: join(home, ".config"), GDK_BACKEND: "x11", PICTORIUM_TEST_CONTROL: socket },
    stdio: "ignore",
  });
  await connected;
  let buffer = "";
  let next = 1;
  const waiting = new Map();
  connection.on("data", (chunk) => {
    buffer += chunk;
    for (let nl; (nl = buffer.indexOf("\n")) >= 0; buffer = buffer.slice(nl + 1)) {
      const reply = JSON.parse(buffer.slice(0, nl));
      waiting.get(reply.id)?.(reply);
    }
  });
  const ask = (body) => new Promise((done) => {
    const id = next++;
    waiting.set(id, done);
    connection.write(JSON.stringify({ id, eval: body }) + "\n");
  });
  while (!(await ask(pageReady)).value) await new Promise((done) => setTimeout(done, 10));
  const firstPaint = performance.now() - started;
  const work = (await ask(pageWork)).value;
  host.kill("SIGTERM");
  await new Promise((done) => host.on("exit", done));
  rmSync(home, { recursive: true, force: true });
  return { firstPaint, work };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const samples = [];
for (let i = 0; i < runs; i++) samples.push(await launch());

const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
const executable = statSync(join(build, "src/pictorium")).size;
const table = statSync(join(build, "src/embedded_asset_data.cc"));
console.log(`supplement font: ${kib(font.length)} (${font.length} B); as the document-start script's base64: ${kib(base64.length)}`);
console.log(`executable: ${kib(executable)}, of which the font (a GResource of the shell) ${(100 * font.length / executable).toFixed(1)}%`);
console.log(`embedded page table: +0 B (the font is not one of the page's files; its generated source stays ${kib(table.size)})`);
console.log(`start-up, exec to the page painted: median ${median(samples.map((s) => s.firstPaint)).toFixed(0)} ms of ${runs}`);
console.log(`  of which the supplement's script in the page: median ${median(samples.map((s) => s.work.took)).toFixed(1)} ms` +
            ` (face ${samples[0].work.status} when made)`);
