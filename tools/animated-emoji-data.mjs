#!/usr/bin/env node
// Writes ui/data/animatedEmojiData.json from the pinned emojibase-data and the checked-in code list
// tools/animated-emoji-codes.json, through the catalogue's own dataset rules; `make animated-data`
// runs it after either changes (the page's build only copies the file). Prints the file's size and
// its stored size in the embedded page table. Writes nothing when the code list does not fit.
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { runnerImport } from "vite";
import { compressAsset } from "./brotli-asset.mjs";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const codeListPath = join(repo, "tools/animated-emoji-codes.json");
const outPath = join(repo, "ui/data/animatedEmojiData.json");

// The catalogue modules are TypeScript; Vite's module runner loads them without the page's plugins.
async function load(path) {
  const { module } = await runnerImport(join(repo, path), { configFile: false, logLevel: "error" });
  return module;
}

const { readDatasetTables } = await load("tools/page-build/dataset-reduction.ts");
const { buildCatalogue } = await load("tools/page-build/records.ts");
const { animatedEmojiFileText, parseAnimatedEmojiCodeList } = await load("tools/page-build/animated-emoji-file.ts");

const { records } = buildCatalogue(readDatasetTables().tables);
const codes = parseAnimatedEmojiCodeList(JSON.parse(readFileSync(codeListPath, "utf8")));
let text;
try {
  text = animatedEmojiFileText(records, codes);
} catch (error) {
  console.error(`animated-emoji-data: ${error.message}`);
  process.exit(1);
}

const bytes = Buffer.from(text, "utf8");
writeFileSync(outPath, bytes);
const counts = Object.entries(codes.members).map(([member, list]) => `${member} ${list.length}`);
console.log(`wrote ${outPath}`);
console.log(`  ${counts.join(", ")}`);
console.log(`  ${bytes.length} bytes; ${compressAsset(bytes).length} stored in the embedded page table`);
