// The dataset rules: the four emojibase tables to records. The page does not run this; the build
// does (dataset-reduction.ts), and hands the page its result pre-joined. Tests keep it as the
// reference the page's catalogue must equal, record for record and field for field.
// The build configuration loads this file in Node, so its imports name their files in full.
import { isJsonObject, type JsonObject } from "../../ui/shared/json-object.ts";
import { CATEGORY_DEFINITIONS } from "../../ui/catalogue/categories.ts";
import { normalizeSearchText } from "../../ui/catalogue/normalize.ts";
import type { BuiltCatalogue, EmojiCategory, EmojiCategoryKey, EmojiRecord } from "../../ui/catalogue/types.ts";

/** The four emojibase tables the catalogue is built from, as parsed JSON (shape checked here). */
export interface EmojiDatasetTables {
  /** English compact dataset: a list of records. */
  readonly english: unknown;
  /** Chinese compact dataset: a list of records; only top-level ones are keyed. */
  readonly chinese: unknown;
  /** Group names file: `{ groups: { [number]: key } }`. */
  readonly groupNames: unknown;
  /** Shortcode preset: hex code -> one shortcode or a list of them. */
  readonly shortcodes: unknown;
}

const CATEGORY_KEYS: ReadonlySet<string> = new Set(CATEGORY_DEFINITIONS.map((c) => c.key));

export const EXCLUDED_GROUP_KEYS: ReadonlySet<string> = new Set(["component", "components"]);

interface Lookups {
  /** The Chinese top-level records, as the dataset gives them. */
  readonly chineseByHexcode: ReadonlyMap<string, JsonObject>;
  readonly groupKeyByNumber: ReadonlyMap<number, string>;
  readonly shortcodes: JsonObject;
}

const NO_STRINGS: readonly string[] = Object.freeze([]);
const NO_SKINS: readonly EmojiRecord[] = Object.freeze([]);

function asList(value: unknown): readonly unknown[] {
  return Array.isArray(value) ? value : NO_STRINGS;
}

function nonEmptyText(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** The `tags` rule: empty entries removed; anything that is not a list gives no tags. */
function tagList(value: unknown): readonly string[] {
  return stringList(value, true);
}

function shortcodesFor(preset: JsonObject, hexcode: string): readonly string[] {
  if (!Object.prototype.hasOwnProperty.call(preset, hexcode)) return NO_STRINGS;
  const entry = preset[hexcode];
  return typeof entry === "string" ? [entry] : stringList(entry, false);
}

/**
 * The strings of a dataset list (without empty ones when `dropEmpty`). A list that needs no
 * change is taken as it is: nothing changes the datasets, so records may share their lists.
 */
function stringList(value: unknown, dropEmpty: boolean): readonly string[] {
  if (!Array.isArray(value) || value.length === 0) return NO_STRINGS;
  let clean = true;
  for (let i = 0; i < value.length; i++) {
    const entry: unknown = value[i];
    if (typeof entry !== "string" || (dropEmpty && entry === "")) {
      clean = false;
      break;
    }
  }
  if (clean) return value as string[];
  const kept: string[] = [];
  for (const entry of value) if (typeof entry === "string" && !(dropEmpty && entry === "")) kept.push(entry);
  return kept.length === 0 ? NO_STRINGS : kept;
}

/** `null` counts as 0; a value that is no finite number gives NaN, which names no group. */
function groupNumber(value: unknown): number {
  if (value === null) return 0;
  const n = typeof value === "number" ? value : Number(value);
  return Number.isFinite(n) ? n : Number.NaN;
}

function orderNumber(value: unknown): number {
  if (value === undefined || value === null) return 0;
  const n = typeof value === "number" ? value : Number(value);
  return Number.isFinite(n) ? n : 0;
}

/**
 * Normalising deletes the spaces that join the fields, so the fields may as well be run together
 * first, which leaves the deleting pass far fewer runs to cut. That gives the same text unless a
 * capital sigma (its lower case depends on its neighbours) is present, or a field ends in the high
 * half of a surrogate pair (it would pair with the next field's first unit); those records take
 * the literal route.
 */
function buildSearchText(
  emoji: string,
  hexcode: string,
  labelEn: string,
  labelZh: string,
  tagsEn: readonly string[],
  tagsZh: readonly string[],
  shortcodes: readonly string[],
): string {
  let text = emoji + hexcode + labelEn + labelZh;
  let pairsAcross =
    endsInHighSurrogate(emoji) ||
    endsInHighSurrogate(hexcode) ||
    endsInHighSurrogate(labelEn) ||
    endsInHighSurrogate(labelZh);
  for (const list of [tagsEn, tagsZh, shortcodes]) {
    for (let i = 0; i < list.length; i++) {
      text += list[i]!;
      pairsAcross ||= endsInHighSurrogate(list[i]!);
    }
  }
  if (pairsAcross || text.includes("\u03A3")) {
    text = [emoji, hexcode, labelEn, labelZh, ...tagsEn, ...tagsZh, ...shortcodes].join(" ");
  }
  return flatten(normalizeSearchText(text));
}

function endsInHighSurrogate(text: string): boolean {
  const last = text.charCodeAt(text.length - 1);
  return last >= 0xd800 && last <= 0xdbff;
}

/**
 * The engine builds joined and replaced strings as trees of small pieces, which cost several times
 * their text in memory. Reading a character makes the engine copy the tree into one flat string
 * that the collector then keeps alone; a search text lives as long as the page.
 */
function flatten(text: string): string {
  text.charCodeAt(0);
  return text;
}

/** What a variant takes from its parent record. */
interface ParentFields {
  readonly group: number;
  readonly groupKey: EmojiCategoryKey;
  readonly order: number;
  readonly labelEn: string;
  readonly tagsEn: readonly string[];
}

/**
 * Builds one record, or nothing when the dataset record lacks what a record needs. A variant is
 * built from its skin entry with the parent's group and order, and the parent's label and tags
 * where the skin has none; the parent is absent for a top-level record.
 */
function buildEmojiRecord(source: unknown, lookups: Lookups, parent?: ParentFields): EmojiRecord | undefined {
  if (!isJsonObject(source)) return undefined;
  const hexcode = nonEmptyText(source.hexcode);
  if (hexcode === "") return undefined;
  const emoji = nonEmptyText(source.emoji) || nonEmptyText(source.unicode);
  if (emoji === "") return undefined;

  let group: number;
  let groupKey: EmojiCategoryKey;
  let order: number;
  let labelEn: string;
  let tagsEn: readonly string[];
  if (parent) {
    // The dataset's own group and order of a skin are ignored: a variant sits with its parent.
    ({ group, groupKey, order } = parent);
    labelEn = nonEmptyText(source.label) || parent.labelEn;
    tagsEn = Array.isArray(source.tags) ? tagList(source.tags) : parent.tagsEn;
  } else {
    if (source.group === undefined) return undefined;
    group = groupNumber(source.group);
    const key = lookups.groupKeyByNumber.get(group);
    if (key === undefined || EXCLUDED_GROUP_KEYS.has(key) || !CATEGORY_KEYS.has(key)) return undefined;
    groupKey = key as EmojiCategoryKey;
    order = orderNumber(source.order);
    labelEn = nonEmptyText(source.label);
    tagsEn = tagList(source.tags);
  }

  const chinese = lookups.chineseByHexcode.get(hexcode);
  const labelZh = chinese ? nonEmptyText(chinese.label) : "";
  const tagsZh = chinese ? tagList(chinese.tags) : NO_STRINGS;
  const shortcodes = shortcodesFor(lookups.shortcodes, hexcode);

  let skins = NO_SKINS;
  if (!parent && Array.isArray(source.skins)) {
    const fields: ParentFields = { group, groupKey, order, labelEn, tagsEn };
    const built: EmojiRecord[] = [];
    for (const skin of source.skins) {
      const variant = buildEmojiRecord(skin, lookups, fields);
      if (variant) built.push(variant);
    }
    if (built.length > 0) skins = built;
  }

  if (parent) {
    const variant = { emoji, hexcode, group, groupKey, order, labelEn, labelZh, tagsEn, tagsZh, shortcodes, skins };
    return Object.defineProperty(variant, "searchText", VARIANT_SEARCH_TEXT) as EmojiRecord;
  }
  return {
    emoji,
    hexcode,
    group,
    groupKey,
    order,
    labelEn,
    labelZh,
    tagsEn,
    tagsZh,
    shortcodes,
    skins,
    searchText: buildSearchText(emoji, hexcode, labelEn, labelZh, tagsEn, tagsZh, shortcodes),
  };
}

/**
 * The search never reads a variant's search text, yet building it at load for all 2,030 variants
 * cost about half the catalogue's build time and 0.4 MiB kept for the page's lifetime. A variant
 * therefore carries it as an enumerable accessor in the same place, worked out from the variant's
 * own fields, which never change, whenever it is read. One getter is shared by every variant, so
 * the variants keep one shape.
 */
const VARIANT_SEARCH_TEXT: PropertyDescriptor & ThisType<EmojiRecord> = {
  get() {
    return buildSearchText(this.emoji, this.hexcode, this.labelEn, this.labelZh, this.tagsEn, this.tagsZh, this.shortcodes);
  },
  enumerable: true,
};

function buildLookups(tables: EmojiDatasetTables): Lookups & { readonly groupNumberByKey: ReadonlyMap<string, number> } {
  const chineseByHexcode = new Map<string, JsonObject>();
  for (const entry of asList(tables.chinese)) {
    if (!isJsonObject(entry)) continue;
    const hexcode = nonEmptyText(entry.hexcode);
    if (hexcode === "" || chineseByHexcode.has(hexcode)) continue;
    chineseByHexcode.set(hexcode, entry);
  }

  const groupKeyByNumber = new Map<number, string>();
  const groupNumberByKey = new Map<string, number>();
  const groups = isJsonObject(tables.groupNames) && isJsonObject(tables.groupNames.groups) ? tables.groupNames.groups : {};
  for (const [number, key] of Object.entries(groups)) {
    if (typeof key !== "string") continue;
    const n = Number(number);
    groupKeyByNumber.set(n, key);
    if (!groupNumberByKey.has(key)) groupNumberByKey.set(key, n);
  }

  const shortcodes = isJsonObject(tables.shortcodes) ? tables.shortcodes : {};
  return { chineseByHexcode, groupKeyByNumber, groupNumberByKey, shortcodes };
}

/** Turns the four dataset tables into the catalogue: records sorted by group then order, stably. */
export function buildCatalogue(tables: EmojiDatasetTables): BuiltCatalogue {
  const lookups = buildLookups(tables);

  const records: EmojiRecord[] = [];
  for (const source of asList(tables.english)) {
    const record = buildEmojiRecord(source, lookups);
    if (record) records.push(record);
  }
  // Array.prototype.sort is stable, so records equal in both keys keep their dataset order.
  records.sort((a, b) => a.group - b.group || a.order - b.order);

  const byHexcode = new Map<string, EmojiRecord>();
  for (const record of records) {
    byHexcode.set(record.hexcode, record);
    for (const variant of record.skins) byHexcode.set(variant.hexcode, variant);
  }

  const categories: EmojiCategory[] = CATEGORY_DEFINITIONS.map(({ key, label, icon }) => ({
    id: key,
    group: lookups.groupNumberByKey.get(key) ?? 0,
    label,
    icon,
    key,
  }));

  return { records, categories, byHexcode };
}
