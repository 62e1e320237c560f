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
 * `recordText` holds the texts of each top-level record in catalogue order, in the order
 * emoji, hexcode, labelEn, labelZh, tagsEn..., tagsZh..., shortcodes..., joined by
 * `fieldSeparator`; between two records stands `recordSeparator` as a text of its own.
 * `variantText` holds the variants' texts the same way (labelEn already the parent's where the
 * skin has none; tagsEn only where the skin has its own), all variants of the first record
 * first, and no record separators. Neither separator occurs in any text.
 *
 * Search texts: normalising deletes the spaces that join a record's fields, so normalising all
 * records' fields run together and cutting the result at the record separators (a character
 * that normalising keeps, neither cased nor case-ignorable, so lower-casing never looks past a
 * record's end) gives each record's search text, in one pass over one string. Running fields
 * together changes the result only where a capital sigma is present (its lower case depends on
 * its neighbours) or a field ends in the high half of a surrogate pair (it would pair with the
 * next field's first unit); the build lists those records in `literalSearchTexts`, and their
 * search texts are made by the definition instead.
 */
export interface PrejoinedCatalogue {
  readonly recordText: string;
  readonly variantText: string;
  readonly fieldSeparator: string;
  readonly recordSeparator: string;
  /** Per record, four counts as characters (`SHAPE_OFFSET` + n): tagsEn, tagsZh, shortcodes, skins. */
  readonly recordShapes: string;
  /**
   * Per variant, three counts as characters: tagsEn (0 for the parent's list, else 1 + the number
   * of the skin's own), tagsZh, shortcodes.
   */
  readonly variantShapes: string;
  /** Per record, its `order`. */
  readonly orders: readonly number[];
  /** Consecutive runs of records of one group, in catalogue order. */
  readonly groups: readonly { readonly group: number; readonly key: EmojiCategoryKey; readonly count: number }[];
  /** Per category of `CATEGORY_DEFINITIONS`, its group number. */
  readonly categoryGroups: readonly number[];
  /** Indices, ascending, of the records whose fields must not be run together (see above). */
  readonly literalSearchTexts: readonly number[];
}

/** Counts are stored as this character code plus the count, which keeps small ones printable. */
export const SHAPE_OFFSET = 0x30;

const NO_STRINGS: readonly string[] = Object.freeze([]);
const NO_SKINS: readonly EmojiRecord[] = Object.freeze([]);

function list(texts: readonly string[], from: number, count: number): readonly string[] {
  return count === 0 ? NO_STRINGS : texts.slice(from, from + count);
}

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

/**
 * The search never reads a variant's search text, so a variant works it out from its own fields,
 * which never change, whenever it is read; it is an enumerable accessor in the same place as a
 * record's. One descriptor is shared by every variant, so the variants keep one shape.
 */
const VARIANT_SEARCH_TEXT: PropertyDescriptor & ThisType<EmojiRecord> = {
  get() {
    return literalSearchText(this.emoji, this.hexcode, this.labelEn, this.labelZh, this.tagsEn, this.tagsZh, this.shortcodes);
  },
  enumerable: true,
};

/** Cuts the pre-joined catalogue into its records, in one pass. */
export function materializeCatalogue(data: PrejoinedCatalogue): BuiltCatalogue {
  const { fieldSeparator, recordShapes, variantShapes, orders } = data;
  const texts = data.recordText.split(fieldSeparator);
  const variantTexts = data.variantText.split(fieldSeparator);
  const searchTexts = normalizeSearchText(texts.join("")).split(data.recordSeparator);

  const literals = data.literalSearchTexts;
  let nextLiteral = 0;
  const records: EmojiRecord[] = [];
  const byHexcode = new Map<string, EmojiRecord>();
  let r = 0;
  let t = 0;
  let v = 0;
  let vt = 0;
  for (const run of data.groups) {
    const group = run.group;
    const groupKey = run.key;
    for (const end = r + run.count; r < end; r++) {
      const s = 4 * r;
      const tagsEnCount = recordShapes.charCodeAt(s) - SHAPE_OFFSET;
      const tagsZhCount = recordShapes.charCodeAt(s + 1) - SHAPE_OFFSET;
      const shortcodeCount = recordShapes.charCodeAt(s + 2) - SHAPE_OFFSET;
      const skinCount = recordShapes.charCodeAt(s + 3) - SHAPE_OFFSET;
      const order = orders[r]!;
      const emoji = texts[t]!;
      const hexcode = texts[t + 1]!;
      const labelEn = texts[t + 2]!;
      const labelZh = texts[t + 3]!;
      t += 4;
      const tagsEn = list(texts, t, tagsEnCount);
      t += tagsEnCount;
      const tagsZh = list(texts, t, tagsZhCount);
      t += tagsZhCount;
      const shortcodes = list(texts, t, shortcodeCount);
      t += shortcodeCount + 1; // and the record separator

      let skins = NO_SKINS;
      if (skinCount > 0) {
        const variants: EmojiRecord[] = [];
        for (let k = 0; k < skinCount; k++, v++) {
          const vs = 3 * v;
          const ownTags = variantShapes.charCodeAt(vs) - SHAPE_OFFSET;
          const variantTagsZhCount = variantShapes.charCodeAt(vs + 1) - SHAPE_OFFSET;
          const variantShortcodeCount = variantShapes.charCodeAt(vs + 2) - SHAPE_OFFSET;
          const variantEmoji = variantTexts[vt]!;
          const variantHexcode = variantTexts[vt + 1]!;
          const variantLabelEn = variantTexts[vt + 2]!;
          const variantLabelZh = variantTexts[vt + 3]!;
          vt += 4;
          let variantTagsEn = tagsEn;
          if (ownTags > 0) {
            variantTagsEn = list(variantTexts, vt, ownTags - 1);
            vt += ownTags - 1;
          }
          const variantTagsZh = list(variantTexts, vt, variantTagsZhCount);
          vt += variantTagsZhCount;
          const variantShortcodes = list(variantTexts, vt, variantShortcodeCount);
          vt += variantShortcodeCount;
          const variant = {
            emoji: variantEmoji,
            hexcode: variantHexcode,
            group,
            groupKey,
            order,
            labelEn: variantLabelEn,
            labelZh: variantLabelZh,
            tagsEn: variantTagsEn,
            tagsZh: variantTagsZh,
            shortcodes: variantShortcodes,
            skins: NO_SKINS,
          };
          variants.push(Object.defineProperty(variant, "searchText", VARIANT_SEARCH_TEXT) as EmojiRecord);
        }
        skins = variants;
      }

      let searchText = searchTexts[r]!;
      if (literals[nextLiteral] === r) {
        nextLiteral++;
        searchText = literalSearchText(emoji, hexcode, labelEn, labelZh, tagsEn, tagsZh, shortcodes);
      }
      const record: EmojiRecord = {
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
        searchText,
      };
      records.push(record);
      byHexcode.set(hexcode, record);
      for (let k = 0; k < skins.length; k++) byHexcode.set(skins[k]!.hexcode, skins[k]!);
    }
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
