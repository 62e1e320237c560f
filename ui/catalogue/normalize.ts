// The build configuration loads this file in Node (through tools/page-build/records.ts), so its
// imports name their files in full.
import { WHITE_SPACE } from "../shared/white-space.ts";

const IGNORED_RUNS = new RegExp(`[${WHITE_SPACE}:_-]+`, "g");

/**
 * Lower-cases with the Unicode default full lower-case mapping, then deletes white space of the
 * page's set, ":", "_" and "-". String.prototype.toLowerCase is that mapping (locale-independent,
 * one-to-many as in U+0130 -> "i\u0307", final sigma by context); toLocaleLowerCase would not be.
 */
export function normalizeSearchText(text: string): string {
  return text.toLowerCase().replace(IGNORED_RUNS, "");
}
