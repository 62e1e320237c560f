import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import type { Plugin } from "vite";
import { SHAPE_OFFSET, type PrejoinedCatalogue } from "./prejoined.ts";
import { buildCatalogue, type EmojiDatasetTables } from "./records.ts";

// Build-time only: the page never imports this file. Runs the dataset rules over the four
// emojibase tables once, at build time, and hands the page the resulting catalogue pre-joined
// (see `PrejoinedCatalogue`), so that the page neither parses the tables nor looks anything up.
// Normalising stays with the page: its search texts are lower-cased by the engine that searches.

/** The module id the catalogue imports its data from. */
export const PREJOINED_CATALOGUE_ID = "virtual:prejoined-catalogue";

/** The emojibase tables the catalogue is built from, by their path inside the package. */
export const DATASET_FILES: Readonly<Record<keyof EmojiDatasetTables, string>> = {
  english: "en/compact.json",
  chinese: "zh/compact.json",
  groupNames: "meta/groups.json",
  shortcodes: "en/shortcodes/emojibase.json",
};

// A record separator must be kept by normalising, and be neither cased nor case-ignorable.
const FIELD_SEPARATORS = ["\t", "\v", "\f", "\u0001", "\u0002"];
const RECORD_SEPARATORS = ["|", "~", "<", ">", "{", "}"];

function unusedCharacter(candidates: readonly string[], texts: readonly string[], what: string): string {
  const found = candidates.find((ch) => texts.every((text) => !text.includes(ch)));
  if (found === undefined) throw new Error(`every candidate ${what} occurs in the emoji texts`);
  return found;
}

/** Whether running the fields together could normalise otherwise than joining them with spaces. */
function needsLiteralSearchText(fields: readonly string[]): boolean {
  return fields.some((text) => text.includes("\u03A3") || /[\uD800-\uDBFF]$/.test(text));
}

function shape(count: number): string {
  if (count < 0 || SHAPE_OFFSET + count > 0xd7ff) throw new RangeError(`a count of ${count} does not fit a shape`);
  return String.fromCharCode(SHAPE_OFFSET + count);
}

/** The catalogue of `tables`, pre-joined for the page. */
export function prejoinCatalogue(tables: EmojiDatasetTables): PrejoinedCatalogue {
  const { records, categories } = buildCatalogue(tables);
  // A null entry stands for the record separator until the separators are chosen.
  const recordFields: (string | null)[] = [];
  const variantFields: string[] = [];
  let recordShapes = "";
  let variantShapes = "";
  const orders: number[] = [];
  const literalSearchTexts: number[] = [];
  const groups: { group: number; key: PrejoinedCatalogue["groups"][number]["key"]; count: number }[] = [];

  records.forEach((record, r) => {
    if (r > 0) recordFields.push(null);
    const fields = [record.emoji, record.hexcode, record.labelEn, record.labelZh, ...record.tagsEn, ...record.tagsZh, ...record.shortcodes];
    recordFields.push(...fields);
    if (needsLiteralSearchText(fields)) literalSearchTexts.push(r);
    recordShapes +=
      shape(record.tagsEn.length) + shape(record.tagsZh.length) + shape(record.shortcodes.length) + shape(record.skins.length);
    orders.push(record.order);
    const run = groups.at(-1);
    if (run && Object.is(run.group, record.group) && run.key === record.groupKey) run.count++;
    else groups.push({ group: record.group, key: record.groupKey, count: 1 });

    for (const variant of record.skins) {
      // A variant that kept its parent's keywords shares the parent's list.
      const ownTags = variant.tagsEn !== record.tagsEn;
      variantFields.push(variant.emoji, variant.hexcode, variant.labelEn, variant.labelZh);
      if (ownTags) variantFields.push(...variant.tagsEn);
      variantFields.push(...variant.tagsZh, ...variant.shortcodes);
      variantShapes +=
        shape(ownTags ? 1 + variant.tagsEn.length : 0) + shape(variant.tagsZh.length) + shape(variant.shortcodes.length);
    }
  });

  const texts = [...(recordFields.filter((text) => text !== null) as string[]), ...variantFields];
  const fieldSeparator = unusedCharacter(FIELD_SEPARATORS, texts, "field separator");
  const recordSeparator = unusedCharacter(RECORD_SEPARATORS, texts, "record separator");
  return {
    recordText: recordFields.map((text) => text ?? recordSeparator).join(fieldSeparator),
    variantText: variantFields.join(fieldSeparator),
    fieldSeparator,
    recordSeparator,
    recordShapes,
    variantShapes,
    orders,
    groups,
    categoryGroups: categories.map((category) => category.group),
    literalSearchTexts,
  };
}

// Line ends, the quote and the escape character need escapes in a literal; a lone surrogate half
// does too, since the module text is handed on as UTF-8, which cannot hold one.
const NEEDS_ESCAPE = /[\\'\n\r\u2028\u2029]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

function stringLiteral(text: string): string {
  return `'${text.replace(NEEDS_ESCAPE, (ch) =>
    ch === "\\" || ch === "'" ? `\\${ch}` : `\\u${ch.charCodeAt(0).toString(16).padStart(4, "0")}`,
  )}'`;
}

function numberLiteral(n: number): string {
  return Object.is(n, -0) ? "-0" : String(n);
}

/** The module text that gives the pre-joined catalogue as its default export. */
export function prejoinedModule(data: PrejoinedCatalogue): string {
  const groups = data.groups.map((run) => `{group:${numberLiteral(run.group)},key:${stringLiteral(run.key)},count:${run.count}}`);
  return [
    "export default {",
    `recordText:${stringLiteral(data.recordText)},`,
    `variantText:${stringLiteral(data.variantText)},`,
    `fieldSeparator:${stringLiteral(data.fieldSeparator)},`,
    `recordSeparator:${stringLiteral(data.recordSeparator)},`,
    `recordShapes:${stringLiteral(data.recordShapes)},`,
    `variantShapes:${stringLiteral(data.variantShapes)},`,
    `orders:[${data.orders.map(numberLiteral).join(",")}],`,
    `groups:[${groups.join(",")}],`,
    `categoryGroups:[${data.categoryGroups.map(numberLiteral).join(",")}],`,
    `literalSearchTexts:[${data.literalSearchTexts.join(",")}],`,
    "};\n",
  ].join("\n");
}

/** The four tables as the installed emojibase-data package holds them. */
export function readDatasetTables(): { tables: EmojiDatasetTables; paths: string[] } {
  const require = createRequire(import.meta.url);
  const paths = Object.values(DATASET_FILES).map((file) => require.resolve(`emojibase-data/${file}`));
  const [english, chinese, groupNames, shortcodes] = paths.map((path) => JSON.parse(readFileSync(path, "utf8")) as unknown);
  return { tables: { english, chinese, groupNames, shortcodes }, paths };
}

const RESOLVED_ID = `\0${PREJOINED_CATALOGUE_ID}`;

/** Vite plugin: serves `PREJOINED_CATALOGUE_ID` as `prejoinedModule` of the installed tables. */
export function reduceEmojibaseData(): Plugin {
  return {
    name: "reduce-emojibase-data",
    enforce: "pre",
    resolveId(source) {
      return source === PREJOINED_CATALOGUE_ID ? RESOLVED_ID : null;
    },
    load(id) {
      if (id !== RESOLVED_ID) return null;
      const { tables, paths } = readDatasetTables();
      for (const path of paths) this.addWatchFile(path);
      return prejoinedModule(prejoinCatalogue(tables));
    },
  };
}
