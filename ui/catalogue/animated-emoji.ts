// The animated-emoji data file: which catalogue emoji have an animated image, and under which code
// the remote image set stores each. The page fetches the file when the detail pane first needs it,
// never at start-up, then validates and indexes it here. Keep this module free of the catalogue's
// data: it is imported without pulling the datasets in.
import { isJsonObject } from "../shared/json-object";
import { isBlank, trimWhiteSpace } from "../shared/white-space";
import type { AnimatedEmojiData, AnimatedEmojiEntry, AnimatedEmojiIndex } from "./types";

/** Where the host serves the file, on the page's own origin. */
export const ANIMATED_EMOJI_DATA_PATH = "/data/animatedEmojiData.json";

/**
 * The key form of the index and of the animated image's address: trimmed of the page's white
 * space, lower-cased by the Unicode default full mapping, every "-" turned into "_". Nothing else
 * changes: inner spaces stay, and a "fe0f" is neither added nor removed. Nothing gives "".
 */
export function normalizeEmojiCode(code?: string | null): string {
  if (code == null) return "";
  return trimWhiteSpace(code).toLowerCase().replaceAll("-", "_");
}

/**
 * A field as text. Absent, null, false, 0 and "" give "". The file holds only strings; of other
 * values a number or true gives its JSON text, and an object or a list, which has no text worth
 * showing, gives "".
 */
function asText(value: unknown): string {
  if (typeof value === "string") return value;
  if ((typeof value === "number" || typeof value === "boolean") && value) return String(value);
  return "";
}

// The loops below are indexed: the file is validated and indexed once per run, so this code runs
// cold in the interpreter, where for...of costs an iterator step per element and took twice as long.
function tagList(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  const tags: string[] = [];
  for (let i = 0; i < value.length; i++) {
    const tag = asText(value[i]);
    if (tag !== "") tags.push(tag);
  }
  return tags;
}

/** An element is usable when it is an object whose `codepoint` is a text that is not blank. */
function entryOf(element: unknown): AnimatedEmojiEntry | undefined {
  if (!isJsonObject(element)) return undefined;
  const { codepoint } = element;
  if (typeof codepoint !== "string" || isBlank(codepoint)) return undefined;
  return {
    unicode: asText(element.unicode),
    hexcode: asText(element.hexcode),
    codepoint: normalizeEmojiCode(codepoint),
    label: asText(element.label),
    tags: tagList(element.tags),
  };
}

/**
 * The usable part of a parsed data file, or nothing when no entry survives. A member whose value
 * is no list, an element that is unusable and every field other than the five are dropped
 * silently; member names are not checked and entries are not compared with the catalogue.
 */
export function validateAnimatedEmojiData(value: unknown): AnimatedEmojiData | undefined {
  if (!isJsonObject(value)) return undefined;
  // A Map, not an object: a member may be called "__proto__", which an object would take as its
  // prototype instead of a key.
  const data = new Map<string, AnimatedEmojiEntry[]>();
  const keys = Object.keys(value);
  for (let k = 0; k < keys.length; k++) {
    const list = value[keys[k]!];
    if (!Array.isArray(list)) continue;
    const entries: AnimatedEmojiEntry[] = [];
    for (let i = 0; i < list.length; i++) {
      const entry = entryOf(list[i]);
      if (entry) entries.push(entry);
    }
    if (entries.length > 0) data.set(keys[k]!, entries);
  }
  return data.size > 0 ? data : undefined;
}

/**
 * Normalised code -> entry. Each entry claims its `codepoint` key, then its hex code's key, in the
 * data's order; a key already taken stays with the first entry that claimed it. Build once per
 * data value: a lookup is then a single key access.
 */
export function buildAnimatedEmojiIndex(data?: AnimatedEmojiData | null): AnimatedEmojiIndex {
  const index = new Map<string, AnimatedEmojiEntry>();
  if (!data) return index;
  for (const entries of data.values()) {
    for (let i = 0; i < entries.length; i++) {
      const entry = entries[i]!;
      claim(index, normalizeEmojiCode(entry.codepoint), entry);
      claim(index, normalizeEmojiCode(entry.hexcode), entry);
    }
  }
  return index;
}

function claim(index: Map<string, AnimatedEmojiEntry>, key: string, entry: AnimatedEmojiEntry): void {
  if (key !== "" && !index.has(key)) index.set(key, entry);
}

/**
 * Fetches, parses and validates the data file; a fresh request on every call, never retried,
 * nothing kept. Fails with "animated_emoji_http_<status>" for a status outside 200..299, with the
 * parser's own error for a body that is not JSON, with the web view's error when no answer comes,
 * and with "invalid_animated_emoji_data" when no usable entry is left.
 */
export async function loadAnimatedEmojiData(): Promise<AnimatedEmojiData> {
  const response = await fetch(ANIMATED_EMOJI_DATA_PATH, { headers: { Accept: "application/json" } });
  if (!response.ok) throw new Error(`animated_emoji_http_${response.status}`);
  const data = validateAnimatedEmojiData(await response.json());
  if (!data) throw new Error("invalid_animated_emoji_data");
  return data;
}
