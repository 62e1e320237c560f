import { readFileSync } from "node:fs";
import type { Plugin } from "vite";

// Build-time only: the page never imports this file. Keeps in each emojibase table just the
// fields the catalogue builder reads, with their values untouched, so the built catalogue is the
// same while the script module carries about a third less data text to parse and keep.

type Json = Record<string, unknown>;

function pick(source: unknown, fields: readonly string[]): unknown {
  if (typeof source !== "object" || source === null || Array.isArray(source)) return source;
  const kept: Json = {};
  for (const field of fields) if (field in source) kept[field] = (source as Json)[field];
  return kept;
}

const SKIN_FIELDS = ["hexcode", "emoji", "unicode", "label", "tags"];
const ENGLISH_FIELDS = ["hexcode", "emoji", "unicode", "group", "order", "label", "tags"];

function reduceEnglish(records: unknown): unknown {
  if (!Array.isArray(records)) return records;
  return records.map((record) => {
    const kept = pick(record, ENGLISH_FIELDS);
    const skins = (record as Json | null)?.skins;
    if (kept !== record && skins !== undefined) {
      (kept as Json).skins = Array.isArray(skins) ? skins.map((skin) => pick(skin, SKIN_FIELDS)) : skins;
    }
    return kept;
  });
}

function reduceChinese(records: unknown): unknown {
  return Array.isArray(records) ? records.map((record) => pick(record, ["hexcode", "label", "tags"])) : records;
}

function reduceGroupNames(table: unknown): unknown {
  return pick(table, ["groups"]);
}

/** Reducers by the dataset file's path inside the package. Tables not listed pass unchanged. */
export const DATASET_REDUCERS: Readonly<Record<string, (table: unknown) => unknown>> = {
  "en/compact.json": reduceEnglish,
  "zh/compact.json": reduceChinese,
  "meta/groups.json": reduceGroupNames,
};

/**
 * The module text of a reduced table: `JSON.parse` of one single-quoted literal, which needs no
 * escape for the JSON's many double quotes. The English table is Latin-1 but for its emoji; written
 * as JSON escapes they let the engine keep that literal at one byte per character instead of two.
 * The Chinese table is mostly non-Latin-1, where escapes would triple it, so it stays as it is.
 */
export function reducedModule(file: string, table: unknown): string {
  let json = JSON.stringify(table);
  if (file === "en/compact.json") {
    json = json.replace(/[\u0100-\uffff]/g, (ch) => `\\u${ch.charCodeAt(0).toString(16).padStart(4, "0")}`);
  }
  const literal = json.replace(/[\\'\n\r\u2028\u2029]/g, (ch) =>
    ch === "\\" || ch === "'" ? `\\${ch}` : `\\u${ch.charCodeAt(0).toString(16).padStart(4, "0")}`,
  );
  return `export default /* @__PURE__ */ JSON.parse('${literal}');\n`;
}

const REDUCED_PREFIX = "\0reduced-emojibase-data/";
const DATASET_IMPORT = /^emojibase-data\/(.+\.json)$/;

/**
 * Vite plugin: an import of a reduced emojibase table resolves to a module of its own, so the JSON
 * plugin never sees it, whose text is `reducedModule` of the table read from the package.
 */
export function reduceEmojibaseData(): Plugin {
  // The package file behind each reduced module. The module's own id names only the table: an id
  // with a node_modules path in it would be left to the test runner's plain loader.
  const paths = new Map<string, string>();
  return {
    name: "reduce-emojibase-data",
    enforce: "pre",
    async resolveId(source, importer) {
      const match = DATASET_IMPORT.exec(source);
      const file = match?.[1];
      if (!file || !DATASET_REDUCERS[file]) return null;
      const resolved = await this.resolve(source, importer, { skipSelf: true });
      if (!resolved) return null;
      paths.set(file, resolved.id);
      // Ends in ".js": an id ending in ".json" would still go through the JSON plugin.
      return `${REDUCED_PREFIX}${file}.js`;
    },
    load(id) {
      if (!id.startsWith(REDUCED_PREFIX)) return null;
      const file = id.slice(REDUCED_PREFIX.length, -".js".length);
      const path = paths.get(file);
      if (path === undefined) return null;
      this.addWatchFile(path);
      return reducedModule(file, DATASET_REDUCERS[file]!(JSON.parse(readFileSync(path, "utf8"))));
    },
  };
}
