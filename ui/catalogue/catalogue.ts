// The catalogue is compiled into the script module, already joined by the build; nothing is
// fetched at run time.
import prejoined from "virtual:prejoined-catalogue";
import { materializeCatalogue } from "./prejoined";
import type { EmojiCategory, EmojiRecord } from "./types";

const built = materializeCatalogue(prejoined);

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
