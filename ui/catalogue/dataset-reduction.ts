import type { Plugin } from "vite";

// Build-time only: the page never imports this file. Keeps in each emojibase table just the
// fields the catalogue builder reads, with their values untouched, so the built catalogue is the
// same while the script module carries about 40 % less data to parse and keep.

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

const DATASET_FILE = /[\\/]node_modules[\\/]emojibase-data[\\/](.+\.json)$/;

/** Vite plugin: runs before the JSON plugin, handing it the reduced table as JSON text. */
export function reduceEmojibaseData(): Plugin {
  return {
    name: "reduce-emojibase-data",
    enforce: "pre",
    transform(code, id) {
      const match = DATASET_FILE.exec(id.split("?")[0]!);
      const reducer = match ? DATASET_REDUCERS[match[1]!.replace(/\\/g, "/")] : undefined;
      if (!reducer) return null;
      return { code: JSON.stringify(reducer(JSON.parse(code))), map: null };
    },
  };
}
