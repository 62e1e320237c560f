// The emoji supplement's cost: its size, what it adds to the executable and to the embedded page
// table, and its effect on start-up: the page-side work of the document-start script that adds it
// (decoding the font's base64 and making the FontFace), timed inside the real web view, next to the
// whole exec-to-first-paint time of the test host. Median of 5 fresh launches.
// Usage: node bench/emoji-supplement/run.mjs BUILD_DIR   (needs DISPLAY; see the .bench.sh)
import { readFileSync, statSync } from "node:fs";
import { join, resolve } from "node:path";
import { median } from "../support/built-page.mjs";
import { launchTestHost, PAGE_SHOWN } from "../support/test-host.mjs";

const root = resolve(import.meta.dirname, "../..");
const build = resolve(process.argv[2] ?? "build");
const font = readFileSync(join(root, "shell/fonts/emoji-supplement.ttf"));
const range = /kEmojiSupplementRange\[\] = "([^"]*)"/.exec(readFileSync(join(root, "shell/fonts/emoji_supplement.h"), "utf8"))[1];
const runs = 5;

// The same work as the shell's document-start script for the supplement's face (fonts.cc).
const base64 = font.toString("base64");
const pageWork = `const started = performance.now();
  const bytes = Uint8Array.fromBase64(${JSON.stringify(base64)});
  const face = new FontFace("Emoji supplement bench", bytes, { weight: "1 1000", unicodeRange: ${JSON.stringify(range)} });
  document.fonts.add(face);
  const took = performance.now() - started;
  return { took, status: face.status };`;

async function launch() {
  const host = await launchTestHost(join(build, "tests/pictorium_test_host"));
  await host.until(PAGE_SHOWN);
  const firstPaint = performance.now() - host.spawnedAt;
  const work = await host.evaluate(pageWork);
  await host.close();
  return { firstPaint, work };
}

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
