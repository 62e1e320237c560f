#!/usr/bin/env node
// Prints every emoji the page shows, one a line: hexcode, the emoji's text and "record" or "variant",
// separated by tabs, records in catalogue order, each followed by its skin-tone variants. Built by
// the page's own dataset rules (tools/page-build/records.ts) over the installed emojibase tables, so the
// list is the page's, not a copy. Used by tools/emoji-supplement.py and the font tests.
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { runnerImport } from "vite";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const load = async (path) =>
  (await runnerImport(resolve(root, path), { root, configFile: false, logLevel: "silent" })).module;

const { readDatasetTables } = await load("tools/page-build/dataset-reduction.ts");
const { buildCatalogue } = await load("tools/page-build/records.ts");

const lines = [];
for (const record of buildCatalogue(readDatasetTables().tables).records) {
  lines.push(`${record.hexcode}\t${record.emoji}\trecord`);
  for (const skin of record.skins) lines.push(`${skin.hexcode}\t${skin.emoji}\tvariant`);
}
process.stdout.write(lines.join("\n") + "\n");
