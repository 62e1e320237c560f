/** The nine browse categories, in display order. */
export type EmojiCategoryKey =
  | "smileys-emotion"
  | "people-body"
  | "animals-nature"
  | "food-drink"
  | "travel-places"
  | "activities"
  | "objects"
  | "symbols"
  | "flags";

/**
 * One catalogue emoji or one of its skin-tone variants. Built once (at module load; a record's
 * search text and variants when first read) and never changed afterwards: readers must not mutate
 * a record or any of its lists.
 */
export interface EmojiRecord {
  readonly emoji: string;
  /** Upper-case code points joined by "-", exactly as the English dataset spells it. */
  readonly hexcode: string;
  readonly group: number;
  readonly groupKey: EmojiCategoryKey;
  readonly order: number;
  readonly labelEn: string;
  /** Empty for every skin-tone variant. */
  readonly labelZh: string;
  readonly tagsEn: readonly string[];
  /** Empty for every skin-tone variant. */
  readonly tagsZh: readonly string[];
  /** Without colons. */
  readonly shortcodes: readonly string[];
  /** Always empty for a variant. */
  readonly skins: readonly EmojiRecord[];
  /** `normalizeSearchText` of every searchable field, run together. */
  readonly searchText: string;
}

export interface EmojiCategory {
  /** Equal to `key`. */
  readonly id: EmojiCategoryKey;
  readonly group: number;
  /** Chinese label shown on the category rail. */
  readonly label: string;
  /** One emoji. */
  readonly icon: string;
  readonly key: EmojiCategoryKey;
}

/** What the catalogue module exports, built once at load. */
export interface BuiltCatalogue {
  readonly records: readonly EmojiRecord[];
  readonly categories: readonly EmojiCategory[];
  readonly byHexcode: ReadonlyMap<string, EmojiRecord>;
}

/** One entry of the animated-emoji data file, as validation leaves it. */
export interface AnimatedEmojiEntry {
  readonly unicode: string;
  /** The catalogue hex code; empty when the file gave none. */
  readonly hexcode: string;
  /** The animated image set's own code, `normalizeEmojiCode`-normalised; never empty. */
  readonly codepoint: string;
  readonly label: string;
  /** Never holds an empty text. */
  readonly tags: readonly string[];
}

/**
 * The validated data file: each top-level key that kept an entry, unchanged, to its non-empty
 * list, in the order the parsed file gave them. Never empty. The keys carry no meaning; they only
 * order the entries for the index.
 */
export type AnimatedEmojiData = ReadonlyMap<string, readonly AnimatedEmojiEntry[]>;

/** Normalised emoji code -> entry; an entry may be reached under its code and its hex code. */
export type AnimatedEmojiIndex = ReadonlyMap<string, AnimatedEmojiEntry>;
