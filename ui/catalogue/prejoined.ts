// The build configuration loads this file in Node too: its imports name their files in full.
import { CATEGORY_DEFINITIONS } from "./categories.ts";
import { normalizeSearchText } from "./normalize.ts";
import type { BuiltCatalogue, EmojiCategory, EmojiCategoryKey, EmojiRecord } from "./types.ts";

/**
 * The catalogue as the build hands it to the page: the emojibase tables already filtered, sorted,
 * and joined (Chinese texts and shortcodes matched to their records), as a few long strings and
 * small number lists, so that loading it creates a handful of heap objects instead of tens of
 * thousands, and the page only has to cut the strings into records.
 *
 * Record texts. Each record's texts, in catalogue order and in the order emoji, hexcode, labelEn,
 * labelZh, tagsEn..., tagsZh..., shortcodes..., are numbered as fields from 0 across the whole
 * catalogue. A text whose every code unit is at most U+00FF stands in `narrowText`, any other in
 * `wideText`, each list joined by `fieldSeparator`. The engine keeps a string whose code units
 * all fit a byte at one byte a character, and a piece cut from a string in that string's width,
 * so the English texts, hex codes and shortcodes cost half what they would cut from one mixed
 * string. Which string holds a field is the usual one of its kind (`USUALLY_WIDE`) except for the
 * fields listed in `switchedFields`.
 *
 * Variants. The page builds a record's variants only when its `skins` is first read. A variant's
 * texts (emoji, hexcode, labelEn, labelZh, its own tagsEn... if it has them, tagsZh...,
 * shortcodes...) are each written as an edit of the parent's text of the same field (the list
 * entry at the same position; the empty text where the parent has none): how many leading and
 * trailing code units it keeps, and the piece that goes between them, from `variantPieces`. Most
 * variants differ from their parent by the same few pieces (": light skin tone", "_tone1",
 * "-1F3FB", a skin-tone modifier), so the variants cost a small fraction of their texts.
 *
 * Search texts: the page works out every record's search text when the first is read (the search
 * index, built when the page is idle, reads them all). Normalising deletes the spaces that join a
 * record's fields, so normalising all records' fields run together, with `recordSeparator` between
 * records, and cutting the result at the record separators (a character that normalising keeps,
 * neither cased nor case-ignorable, so lower-casing never looks past a record's end) gives each
 * record's search text, in one pass over one string. Running fields together changes the result
 * only where a capital sigma is present (its lower case depends on its neighbours) or a field ends
 * in the high half of a surrogate pair (it would pair with the next field's first unit); the build
 * lists those records in `literalSearchTexts`, and their search texts are made by the definition
 * instead.
 */
export interface PrejoinedCatalogue {
  readonly narrowText: string;
  readonly wideText: string;
  /** Field numbers, ascending, of the texts that are not in their kind's usual string. */
  readonly switchedFields: readonly number[];
  /** A character that occurs in no text of a record or a variant. */
  readonly fieldSeparator: string;
  readonly recordSeparator: string;
  /** Per record, four counts as characters (`SHAPE_OFFSET` + n): tagsEn, tagsZh, shortcodes, skins. */
  readonly recordShapes: string;
  /** Per record, its `order`. */
  readonly orders: readonly number[];
  /** Consecutive runs of records of one group, in catalogue order. */
  readonly groups: readonly { readonly group: number; readonly key: EmojiCategoryKey; readonly count: number }[];
  /** Per category of `CATEGORY_DEFINITIONS`, its group number. */
  readonly categoryGroups: readonly number[];
  /** Indices, ascending, of the records whose fields must not be run together (see above). */
  readonly literalSearchTexts: readonly number[];
  /**
   * Per variant, in catalogue order, three counts as characters: tagsEn (0 for the parent's list,
   * else 1 + the number of the variant's own), tagsZh, shortcodes.
   */
  readonly variantShapes: string;
  /**
   * Per variant text, in variant order and each variant's field order, `EDIT_LENGTH` characters:
   * the code units kept from the start of the parent's text and from its end (`SHAPE_OFFSET` + n
   * each), and the number of the piece between them (two digits of `PIECE_RADIX`, each
   * `SHAPE_OFFSET` + digit).
   */
  readonly variantEdits: string;
  /** The distinct pieces of the variants' edits, joined by `fieldSeparator`. */
  readonly variantPieces: string;
  /**
   * No hex code repeats among the records and their variants (true of the current data). When one
   * does, the page builds every variant at load, so the lookup's last-wins order is kept exactly.
   */
  readonly uniqueHexcodes: boolean;
}

/** Counts are stored as this character code plus the count, which keeps small ones printable. */
export const SHAPE_OFFSET = 0x30;
/** The radix of the two digits of a piece number in a variant's edit. */
export const PIECE_RADIX = 64;
/** The characters of one variant text's edit. */
export const EDIT_LENGTH = 4;

/** Which of the two record strings holds each kind of text unless the field is switched. */
export const USUALLY_WIDE = {
  emoji: true,
  hexcode: false,
  labelEn: false,
  labelZh: true,
  tagsEn: false,
  tagsZh: true,
  shortcodes: false,
} as const;

const NO_STRINGS: readonly string[] = Object.freeze([]);
const NO_SKINS: readonly EmojiRecord[] = Object.freeze([]);

/** The search text's definition: the fields joined by spaces, normalised. */
function literalSearchText(
  emoji: string,
  hexcode: string,
  labelEn: string,
  labelZh: string,
  tagsEn: readonly string[],
  tagsZh: readonly string[],
  shortcodes: readonly string[],
): string {
  return normalizeSearchText([emoji, hexcode, labelEn, labelZh, ...tagsEn, ...tagsZh, ...shortcodes].join(" "));
}

type Mutable<T> = { -readonly [K in keyof T]: T[K] };

/**
 * What the page's records build only when first read: every record's search text, in one pass
 * when the first is read, and a record's variants, from their edits. Where each record's variants
 * and each variant's edits start is worked out on first use, in one pass over the shapes.
 *
 * Both fields are enumerable accessors in their place among the record's fields, one descriptor
 * shared by all records, so the records keep a few shared shapes. `skins` stays an accessor:
 * turning a field that is not the last back into a plain one would drop the record into a
 * dictionary of its own.
 */
class OnFirstRead {
  private layout?: {
    /** Per record, its first variant's number; one entry more, the number of variants. */
    readonly firstVariant: Uint32Array;
    /** Per variant, where its edits start in `variantEdits`. */
    readonly firstEdit: Uint32Array;
    readonly parent: Uint32Array;
  };
  private pieces?: readonly string[];
  private recordNumbers?: Map<string, number>;
  private variantNumbers?: Map<string, number>;
  /** Per record, its variants once built. */
  private readonly built: (readonly EmojiRecord[] | undefined)[] = [];

  constructor(
    private readonly data: PrejoinedCatalogue,
    private readonly records: readonly EmojiRecord[],
  ) {}

  private getLayout() {
    if (this.layout) return this.layout;
    const { recordShapes, variantShapes } = this.data;
    const recordCount = recordShapes.length / 4;
    const variantCount = variantShapes.length / 3;
    const firstVariant = new Uint32Array(recordCount + 1);
    const firstEdit = new Uint32Array(variantCount + 1);
    const parent = new Uint32Array(variantCount);
    let v = 0;
    for (let r = 0; r < recordCount; r++) {
      firstVariant[r] = v;
      for (let end = v + recordShapes.charCodeAt(4 * r + 3) - SHAPE_OFFSET; v < end; v++) {
        parent[v] = r;
        const ownTags = variantShapes.charCodeAt(3 * v) - SHAPE_OFFSET;
        const texts =
          4 +
          Math.max(ownTags - 1, 0) +
          variantShapes.charCodeAt(3 * v + 1) -
          SHAPE_OFFSET +
          variantShapes.charCodeAt(3 * v + 2) -
          SHAPE_OFFSET;
        firstEdit[v + 1] = firstEdit[v]! + EDIT_LENGTH * texts;
      }
    }
    firstVariant[recordCount] = v;
    this.layout = { firstVariant, firstEdit, parent };
    return this.layout;
  }

  /** The variant text that the edit at `at` makes of `base`. */
  private apply(base: string, at: number): string {
    const edits = this.data.variantEdits;
    this.pieces ??= this.data.variantPieces.split(this.data.fieldSeparator);
    const keep = edits.charCodeAt(at) - SHAPE_OFFSET;
    const tail = edits.charCodeAt(at + 1) - SHAPE_OFFSET;
    const piece = (edits.charCodeAt(at + 2) - SHAPE_OFFSET) * PIECE_RADIX + edits.charCodeAt(at + 3) - SHAPE_OFFSET;
    return base.slice(0, keep) + this.pieces[piece]! + base.slice(base.length - tail);
  }

  private applyToList(bases: readonly string[], count: number, at: number): readonly string[] {
    if (count === 0) return NO_STRINGS;
    const texts: string[] = [];
    for (let i = 0; i < count; i++) texts.push(this.apply(bases[i] ?? "", at + EDIT_LENGTH * i));
    return texts;
  }

  /**
   * The `skins` of a record with variants: built on first read, the same list ever after. Only
   * where no hex code repeats, so that a record's hex code tells which it is.
   */
  skinsDescriptor(): PropertyDescriptor & ThisType<EmojiRecord> {
    const source = this;
    return {
      get() {
        const r = source.recordNumber(this.hexcode)!;
        return (source.built[r] ??= source.variantsOf(r));
      },
      enumerable: true,
      configurable: true,
    };
  }

  /**
   * The `searchText` of every record: the first read works out all of them and makes each a plain
   * field again (the last field, so the records keep their shared shapes).
   */
  searchTextDescriptor(): PropertyDescriptor & ThisType<EmojiRecord> {
    const source = this;
    return {
      get() {
        source.fillSearchTexts();
        return this.searchText;
      },
      enumerable: true,
      configurable: true,
    };
  }

  private fillSearchTexts(): void {
    const texts = this.allSearchTexts();
    const field: PropertyDescriptor = { value: "", writable: true, enumerable: true, configurable: true };
    for (let r = 0; r < this.records.length; r++) {
      field.value = texts[r];
      Object.defineProperty(this.records[r]!, "searchText", field);
    }
  }

  private allSearchTexts(): string[] {
    const { recordSeparator, literalSearchTexts } = this.data;
    const runTogether: string[] = [];
    for (const record of this.records) {
      const { tagsEn, tagsZh, shortcodes } = record;
      runTogether.push(record.emoji, record.hexcode, record.labelEn, record.labelZh);
      for (let i = 0; i < tagsEn.length; i++) runTogether.push(tagsEn[i]!);
      for (let i = 0; i < tagsZh.length; i++) runTogether.push(tagsZh[i]!);
      for (let i = 0; i < shortcodes.length; i++) runTogether.push(shortcodes[i]!);
      runTogether.push(recordSeparator);
    }
    const texts = normalizeSearchText(runTogether.join("")).split(recordSeparator);
    // The engine keeps the subject of the last successful match (the legacy RegExp.input): here
    // the whole catalogue's lower-cased text, as large again as the search texts, until the page's
    // next match. One match on a short text lets it go.
    /a/.test("a");
    for (const r of literalSearchTexts) {
      const { emoji, hexcode, labelEn, labelZh, tagsEn, tagsZh, shortcodes } = this.records[r]!;
      texts[r] = literalSearchText(emoji, hexcode, labelEn, labelZh, tagsEn, tagsZh, shortcodes);
    }
    return texts;
  }

  /** The variants of record `r`, built anew. */
  variantsOf(r: number): EmojiRecord[] {
    const { firstVariant, firstEdit } = this.getLayout();
    const shapes = this.data.variantShapes;
    const parent = this.records[r]!;
    const variants: EmojiRecord[] = [];
    for (let v = firstVariant[r]!; v < firstVariant[r + 1]!; v++) {
      const ownTags = shapes.charCodeAt(3 * v) - SHAPE_OFFSET;
      const tagsZhCount = shapes.charCodeAt(3 * v + 1) - SHAPE_OFFSET;
      const shortcodeCount = shapes.charCodeAt(3 * v + 2) - SHAPE_OFFSET;
      let at = firstEdit[v]!;
      const emoji = this.apply(parent.emoji, at);
      const hexcode = this.apply(parent.hexcode, at + EDIT_LENGTH);
      const labelEn = this.apply(parent.labelEn, at + 2 * EDIT_LENGTH);
      const labelZh = this.apply(parent.labelZh, at + 3 * EDIT_LENGTH);
      at += 4 * EDIT_LENGTH;
      let tagsEn = parent.tagsEn;
      if (ownTags > 0) {
        tagsEn = this.applyToList(parent.tagsEn, ownTags - 1, at);
        at += EDIT_LENGTH * (ownTags - 1);
      }
      const tagsZh = this.applyToList(parent.tagsZh, tagsZhCount, at);
      at += EDIT_LENGTH * tagsZhCount;
      const shortcodes = this.applyToList(parent.shortcodes, shortcodeCount, at);
      variants.push({
        emoji,
        hexcode,
        group: parent.group,
        groupKey: parent.groupKey,
        order: parent.order,
        labelEn,
        labelZh,
        tagsEn,
        tagsZh,
        shortcodes,
        skins: NO_SKINS,
        searchText: literalSearchText(emoji, hexcode, labelEn, labelZh, tagsEn, tagsZh, shortcodes),
      });
    }
    return variants;
  }

  /** The number of the record with this hex code, if any; the first call maps them all. */
  recordNumber(hexcode: string): number | undefined {
    if (!this.recordNumbers) {
      this.recordNumbers = new Map();
      for (let r = 0; r < this.records.length; r++) this.recordNumbers.set(this.records[r]!.hexcode, r);
    }
    return this.recordNumbers.get(hexcode);
  }

  /**
   * The record and position of the variant with this hex code, if any. The first call works out
   * every variant's hex code (and only that).
   */
  find(hexcode: string): { readonly record: EmojiRecord; readonly position: number } | undefined {
    const { firstVariant, firstEdit, parent } = this.getLayout();
    if (!this.variantNumbers) {
      this.variantNumbers = new Map();
      for (let v = 0; v < parent.length; v++) {
        this.variantNumbers.set(this.apply(this.records[parent[v]!]!.hexcode, firstEdit[v]! + EDIT_LENGTH), v);
      }
    }
    const v = this.variantNumbers.get(hexcode);
    if (v === undefined) return undefined;
    const r = parent[v]!;
    return { record: this.records[r]!, position: v - firstVariant[r]! };
  }

  get count(): number {
    return this.data.variantShapes.length / 3;
  }
}

/**
 * The lookup by hex code when no hex code repeats: a map of the records, and the variants found
 * through `OnFirstRead` without building any other. Iterating builds every variant.
 */
class HexcodeLookup implements ReadonlyMap<string, EmojiRecord> {
  constructor(
    private readonly records: readonly EmojiRecord[],
    private readonly variants: OnFirstRead,
  ) {}

  get size(): number {
    return this.records.length + this.variants.count;
  }

  get(hexcode: string): EmojiRecord | undefined {
    const r = this.variants.recordNumber(hexcode);
    if (r !== undefined) return this.records[r];
    const found = this.variants.find(hexcode);
    return found && found.record.skins[found.position];
  }

  has(hexcode: string): boolean {
    return this.get(hexcode) !== undefined;
  }

  *entries(): MapIterator<[string, EmojiRecord]> {
    for (const record of this.records) {
      yield [record.hexcode, record];
      for (const variant of record.skins) yield [variant.hexcode, variant];
    }
  }

  *keys(): MapIterator<string> {
    for (const [hexcode] of this.entries()) yield hexcode;
  }

  *values(): MapIterator<EmojiRecord> {
    for (const [, record] of this.entries()) yield record;
  }

  [Symbol.iterator](): MapIterator<[string, EmojiRecord]> {
    return this.entries();
  }

  forEach(callback: (value: EmojiRecord, key: string, map: ReadonlyMap<string, EmojiRecord>) => void, thisArg?: unknown): void {
    for (const [hexcode, record] of this.entries()) callback.call(thisArg, record, hexcode, this);
  }
}

/**
 * Cuts the pre-joined catalogue into its records, in one pass; search texts and variants wait for
 * their first reader.
 */
export function materializeCatalogue(data: PrejoinedCatalogue): BuiltCatalogue {
  const { recordShapes, orders, switchedFields } = data;
  const narrow = data.narrowText.split(data.fieldSeparator);
  const wide = data.wideText.split(data.fieldSeparator);
  let field = 0;
  let n = 0;
  let w = 0;
  let switchAt = 0;
  let nextSwitch = switchedFields.length > 0 ? switchedFields[0]! : Number.POSITIVE_INFINITY;

  // The way for a record holding a switched field; every other record takes the fast way below.
  function text(usuallyWide: boolean): string {
    let inWide = usuallyWide;
    if (field === nextSwitch) {
      inWide = !inWide;
      nextSwitch = ++switchAt < switchedFields.length ? switchedFields[switchAt]! : Number.POSITIVE_INFINITY;
    }
    field++;
    return inWide ? wide[w++]! : narrow[n++]!;
  }

  function list(usuallyWide: boolean, count: number): readonly string[] {
    if (count === 0) return NO_STRINGS;
    const texts: string[] = [];
    for (let i = 0; i < count; i++) texts.push(text(usuallyWide));
    return texts;
  }

  const records: EmojiRecord[] = [];
  const onFirstRead = new OnFirstRead(data, records);
  const lazyVariants = data.uniqueHexcodes;
  const skins = onFirstRead.skinsDescriptor();
  const searchText = onFirstRead.searchTextDescriptor();
  let r = 0;
  for (const run of data.groups) {
    const group = run.group;
    const groupKey = run.key;
    for (const end = r + run.count; r < end; r++) {
      const s = 4 * r;
      const tagsEnCount = recordShapes.charCodeAt(s) - SHAPE_OFFSET;
      const tagsZhCount = recordShapes.charCodeAt(s + 1) - SHAPE_OFFSET;
      const shortcodeCount = recordShapes.charCodeAt(s + 2) - SHAPE_OFFSET;
      let emoji: string;
      let hexcode: string;
      let labelEn: string;
      let labelZh: string;
      let tagsEn: readonly string[];
      let tagsZh: readonly string[];
      let shortcodes: readonly string[];
      const fields = 4 + tagsEnCount + tagsZhCount + shortcodeCount;
      if (nextSwitch >= field + fields) {
        // Each text in its kind's usual string: the fixed fields and the lists lie in order there.
        emoji = wide[w]!;
        labelZh = wide[w + 1]!;
        hexcode = narrow[n]!;
        labelEn = narrow[n + 1]!;
        w += 2;
        n += 2;
        field += fields;
        tagsEn = tagsEnCount === 0 ? NO_STRINGS : narrow.slice(n, (n += tagsEnCount));
        tagsZh = tagsZhCount === 0 ? NO_STRINGS : wide.slice(w, (w += tagsZhCount));
        shortcodes = shortcodeCount === 0 ? NO_STRINGS : narrow.slice(n, (n += shortcodeCount));
      } else {
        emoji = text(USUALLY_WIDE.emoji);
        hexcode = text(USUALLY_WIDE.hexcode);
        labelEn = text(USUALLY_WIDE.labelEn);
        labelZh = text(USUALLY_WIDE.labelZh);
        tagsEn = list(USUALLY_WIDE.tagsEn, tagsEnCount);
        tagsZh = list(USUALLY_WIDE.tagsZh, tagsZhCount);
        shortcodes = list(USUALLY_WIDE.shortcodes, shortcodeCount);
      }
      // Fields added in order, the accessors last, so that the records share their shapes:
      // turning an existing field into an accessor would give each record a dictionary of its own.
      let record: object;
      if (lazyVariants && recordShapes.charCodeAt(s + 3) !== SHAPE_OFFSET) {
        record = { emoji, hexcode, group, groupKey, order: orders[r]!, labelEn, labelZh, tagsEn, tagsZh, shortcodes };
        Object.defineProperty(record, "skins", skins);
      } else {
        record = { emoji, hexcode, group, groupKey, order: orders[r]!, labelEn, labelZh, tagsEn, tagsZh, shortcodes, skins: NO_SKINS };
      }
      records.push(Object.defineProperty(record, "searchText", searchText) as EmojiRecord);
    }
  }

  let byHexcode: ReadonlyMap<string, EmojiRecord>;
  if (lazyVariants) {
    byHexcode = new HexcodeLookup(records, onFirstRead);
  } else {
    // A repeated hex code: build every variant now and fill the lookup in the dataset rules' order.
    const filled = new Map<string, EmojiRecord>();
    for (let i = 0; i < records.length; i++) {
      const record = records[i] as Mutable<EmojiRecord>;
      if (recordShapes.charCodeAt(4 * i + 3) !== SHAPE_OFFSET) record.skins = onFirstRead.variantsOf(i);
      filled.set(record.hexcode, record);
      for (const variant of record.skins) filled.set(variant.hexcode, variant);
    }
    byHexcode = filled;
  }

  const categories: EmojiCategory[] = CATEGORY_DEFINITIONS.map(({ key, label, icon }, i) => ({
    id: key,
    group: data.categoryGroups[i]!,
    label,
    icon,
    key,
  }));
  return { records, categories, byHexcode };
}
