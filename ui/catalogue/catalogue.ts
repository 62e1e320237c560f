// The datasets are compiled into the script module; nothing is fetched at run time.
import english from "emojibase-data/en/compact.json";
import shortcodes from "emojibase-data/en/shortcodes/emojibase.json";
import groupNames from "emojibase-data/meta/groups.json";
import chinese from "emojibase-data/zh/compact.json";
import { buildCatalogue } from "./records";
import type { EmojiCategory, EmojiRecord } from "./types";

const built = buildCatalogue({ english, chinese, groupNames, shortcodes });

/** All 1,914 top-level records, sorted by group then dataset order. Variants live in `skins`. */
export const emojiCatalogue: readonly EmojiRecord[] = built.records;

/** The nine browse categories in display order. */
export const emojiCategories: readonly EmojiCategory[] = built.categories;

/** Every record and every variant by its exact, case-sensitive hex code. */
export const emojiByHexcode: ReadonlyMap<string, EmojiRecord> = built.byHexcode;

/** A new list of the top-level records of one group, in catalogue order. */
export function emojisInGroup(group: number): EmojiRecord[] {
  return emojiCatalogue.filter((record) => record.group === group);
}
