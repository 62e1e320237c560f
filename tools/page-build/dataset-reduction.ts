import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import type { Plugin } from "vite";
import { PIECE_RADIX, SHAPE_OFFSET, USUALLY_WIDE, type PrejoinedCatalogue } from "../../ui/catalogue/prejoined.ts";
import { BUNDLED_SOURCES } from "./bundled-packages.ts";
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

/** Whether the engine can hold the text at one byte a character. */
function isNarrow(text: string): boolean {
  return !/[^\u0000-\u00FF]/.test(text);
}

function isHighSurrogate(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}

function isLowSurrogate(code: number): boolean {
  return code >= 0xdc00 && code <= 0xdfff;
}

/**
 * `text` as the longest start and end it shares with `base` and the piece between them; a kept
 * part never ends or starts inside a surrogate pair, so every piece holds whole characters.
 */
function editOf(base: string, text: string): { keep: number; tail: number; piece: string } {
  const most = Math.min(base.length, text.length);
  let keep = 0;
  while (keep < most && base.charCodeAt(keep) === text.charCodeAt(keep)) keep++;
  if (keep > 0 && keep < text.length && isHighSurrogate(text.charCodeAt(keep - 1))) keep--;
  let tail = 0;
  while (tail < most - keep && base.charCodeAt(base.length - 1 - tail) === text.charCodeAt(text.length - 1 - tail)) tail++;
  if (tail > 0 && tail < text.length - keep && isLowSurrogate(text.charCodeAt(text.length - tail))) tail--;
  return { keep, tail, piece: text.slice(keep, text.length - tail) };
}

/** The variants' edits and their pieces, numbered in the order they first occur. */
class VariantEditor {
  edits = "";
  private readonly pieceNumbers = new Map<string, number>();

  get pieces(): string[] {
    return [...this.pieceNumbers.keys()];
  }

  add(base: string, text: string): void {
    const { keep, tail, piece } = editOf(base, text);
    let number = this.pieceNumbers.get(piece);
    if (number === undefined) {
      number = this.pieceNumbers.size;
      if (number >= PIECE_RADIX * PIECE_RADIX) throw new RangeError("too many distinct pieces in the variants' texts");
      this.pieceNumbers.set(piece, number);
    }
    this.edits += shape(keep) + shape(tail) + shape(Math.floor(number / PIECE_RADIX)) + shape(number % PIECE_RADIX);
  }

  addList(bases: readonly string[], texts: readonly string[]): void {
    texts.forEach((text, i) => this.add(bases[i] ?? "", text));
  }
}

/** The catalogue of `tables`, pre-joined for the page. */
export function prejoinCatalogue(tables: EmojiDatasetTables): PrejoinedCatalogue {
  const { records, categories } = buildCatalogue(tables);
  const narrowTexts: string[] = [];
  const wideTexts: string[] = [];
  const switchedFields: number[] = [];
  let field = 0;
  const addField = (text: string, usuallyWide: boolean) => {
    const narrow = isNarrow(text);
    (narrow ? narrowTexts : wideTexts).push(text);
    if (narrow === usuallyWide) switchedFields.push(field);
    field++;
  };
  const variantTexts: string[] = [];
  const editor = new VariantEditor();
  const hexcodes = new Set<string>();
  let hexcodeCount = 0;
  let recordShapes = "";
  let variantShapes = "";
  const orders: number[] = [];
  const literalSearchTexts: number[] = [];
  const groups: { group: number; key: PrejoinedCatalogue["groups"][number]["key"]; count: number }[] = [];

  records.forEach((record, r) => {
    addField(record.emoji, USUALLY_WIDE.emoji);
    addField(record.hexcode, USUALLY_WIDE.hexcode);
    addField(record.labelEn, USUALLY_WIDE.labelEn);
    addField(record.labelZh, USUALLY_WIDE.labelZh);
    for (const tag of record.tagsEn) addField(tag, USUALLY_WIDE.tagsEn);
    for (const tag of record.tagsZh) addField(tag, USUALLY_WIDE.tagsZh);
    for (const shortcode of record.shortcodes) addField(shortcode, USUALLY_WIDE.shortcodes);
    const fields = [record.emoji, record.hexcode, record.labelEn, record.labelZh, ...record.tagsEn, ...record.tagsZh, ...record.shortcodes];
    if (needsLiteralSearchText(fields)) literalSearchTexts.push(r);
    recordShapes +=
      shape(record.tagsEn.length) + shape(record.tagsZh.length) + shape(record.shortcodes.length) + shape(record.skins.length);
    orders.push(record.order);
    const run = groups.at(-1);
    if (run && Object.is(run.group, record.group) && run.key === record.groupKey) run.count++;
    else groups.push({ group: record.group, key: record.groupKey, count: 1 });
    hexcodes.add(record.hexcode);
    hexcodeCount++;

    for (const variant of record.skins) {
      // A variant that kept its parent's keywords shares the parent's list.
      const ownTags = variant.tagsEn !== record.tagsEn;
      editor.add(record.emoji, variant.emoji);
      editor.add(record.hexcode, variant.hexcode);
      editor.add(record.labelEn, variant.labelEn);
      editor.add(record.labelZh, variant.labelZh);
      if (ownTags) editor.addList(record.tagsEn, variant.tagsEn);
      editor.addList(record.tagsZh, variant.tagsZh);
      editor.addList(record.shortcodes, variant.shortcodes);
      variantShapes +=
        shape(ownTags ? 1 + variant.tagsEn.length : 0) + shape(variant.tagsZh.length) + shape(variant.shortcodes.length);
      variantTexts.push(variant.emoji, variant.hexcode, variant.labelEn, variant.labelZh, ...variant.tagsEn, ...variant.tagsZh, ...variant.shortcodes);
      hexcodes.add(variant.hexcode);
      hexcodeCount++;
    }
  });

  const recordTexts = [...narrowTexts, ...wideTexts];
  const fieldSeparator = unusedCharacter(FIELD_SEPARATORS, [...recordTexts, ...variantTexts], "field separator");
  const recordSeparator = unusedCharacter(RECORD_SEPARATORS, recordTexts, "record separator");
  return {
    narrowText: narrowTexts.join(fieldSeparator),
    wideText: wideTexts.join(fieldSeparator),
    switchedFields,
    fieldSeparator,
    recordSeparator,
    recordShapes,
    orders,
    groups,
    categoryGroups: categories.map((category) => category.group),
    literalSearchTexts,
    variantShapes,
    variantEdits: editor.edits,
    variantPieces: editor.pieces.join(fieldSeparator),
    uniqueHexcodes: hexcodes.size === hexcodeCount,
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
    `narrowText:${stringLiteral(data.narrowText)},`,
    `wideText:${stringLiteral(data.wideText)},`,
    `switchedFields:[${data.switchedFields.join(",")}],`,
    `fieldSeparator:${stringLiteral(data.fieldSeparator)},`,
    `recordSeparator:${stringLiteral(data.recordSeparator)},`,
    `recordShapes:${stringLiteral(data.recordShapes)},`,
    `orders:[${data.orders.map(numberLiteral).join(",")}],`,
    `groups:[${groups.join(",")}],`,
    `categoryGroups:[${data.categoryGroups.map(numberLiteral).join(",")}],`,
    `literalSearchTexts:[${data.literalSearchTexts.join(",")}],`,
    `variantShapes:${stringLiteral(data.variantShapes)},`,
    `variantEdits:${stringLiteral(data.variantEdits)},`,
    `variantPieces:${stringLiteral(data.variantPieces)},`,
    `uniqueHexcodes:${data.uniqueHexcodes},`,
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
      return { code: prejoinedModule(prejoinCatalogue(tables)), meta: { [BUNDLED_SOURCES]: { files: paths } } };
    },
  };
}
