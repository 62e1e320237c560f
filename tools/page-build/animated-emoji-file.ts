// Build-time only: the page never imports this file. Writes the text of the animated-emoji data
// file from the catalogue and the checked-in code list (tools/animated-emoji-codes.json);
// tools/animated-emoji-data.mjs runs it. The code list is the one thing the datasets cannot give:
// which emoji the remote image set animates, and which of its codes keep a trailing "_fe0f".
import { normalizeEmojiCode } from "../../ui/catalogue/animated-emoji";
import { CATEGORY_DEFINITIONS } from "../../ui/catalogue/categories";
import type { EmojiCategoryKey, EmojiRecord } from "../../ui/catalogue/types";
import { isJsonObject } from "../../ui/shared/json-object";

export interface AnimatedEmojiCodeList {
  /** Data-file member -> hex codes of top-level catalogue records, in catalogue order. */
  readonly members: Readonly<Record<string, readonly string[]>>;
  /** Hex codes whose image-set code is their normalised hex code followed by "_fe0f". */
  readonly fe0fSuffixed: readonly string[];
}

/** A category key as the file names its member: every "-" turned into "_". */
export function animatedMemberKey(key: EmojiCategoryKey): string {
  return key.replaceAll("-", "_");
}

const MEMBER_KEYS = CATEGORY_DEFINITIONS.map((category) => animatedMemberKey(category.key));
const MAX_TAGS = 16;

function isStringList(value: unknown): value is string[] {
  return Array.isArray(value) && value.every((item) => typeof item === "string");
}

/** The parsed code list file, shape-checked. */
export function parseAnimatedEmojiCodeList(value: unknown): AnimatedEmojiCodeList {
  const { members, fe0fSuffixed } = (value ?? {}) as { members?: unknown; fe0fSuffixed?: unknown };
  if (!isJsonObject(members) || !Object.values(members).every(isStringList) || !isStringList(fe0fSuffixed)) {
    throw new Error('the code list must be {"members": {member: [hex code, ...]}, "fe0fSuffixed": [hex code, ...]}');
  }
  return { members: members as Record<string, string[]>, fe0fSuffixed };
}

/** One code point followed by U+FE0F: the texts whose hex code leaves the selector out. */
function isSingleWithSelector(record: EmojiRecord): boolean {
  const points = Array.from(record.emoji);
  return points.length === 2 && points[1] === "\uFE0F";
}

/**
 * The file's exact text: compact JSON, members in display order, each entry's five fields in
 * order, taken from its catalogue record. Throws, naming every problem, when the code list does
 * not fit the catalogue: a member out of place, a code that is no top-level record or sits in
 * another category, out of catalogue order or listed twice, a record without a Chinese name or
 * with no or too many Chinese keywords, or a suffixed code that is not in the file or whose text
 * is not one code point followed by U+FE0F.
 */
export function animatedEmojiFileText(records: readonly EmojiRecord[], codes: AnimatedEmojiCodeList): string {
  const problems: string[] = [];
  const position = new Map(records.map((record, i) => [record.hexcode, i]));
  const suffixed = new Set(codes.fe0fSuffixed);
  if (suffixed.size !== codes.fe0fSuffixed.length) problems.push("a suffixed hex code is listed twice");

  const memberKeys = Object.keys(codes.members);
  if (memberKeys.join() !== MEMBER_KEYS.join()) {
    problems.push(`members must be ${MEMBER_KEYS.join(", ")} in this order, not ${memberKeys.join(", ")}`);
  }

  const seen = new Set<string>();
  const file: Record<string, unknown[]> = {};
  for (const member of memberKeys) {
    let previous = -1;
    file[member] = codes.members[member]!.map((hexcode) => {
      const at = position.get(hexcode);
      const record = at === undefined ? undefined : records[at];
      if (at === undefined || !record) {
        problems.push(`${member}: ${hexcode} is no top-level catalogue record`);
        return null;
      }
      if (animatedMemberKey(record.groupKey) !== member) problems.push(`${member}: ${hexcode} belongs to ${record.groupKey}`);
      if (at <= previous) problems.push(`${member}: ${hexcode} is out of catalogue order`);
      if (seen.has(hexcode)) problems.push(`${member}: ${hexcode} is listed twice`);
      if (record.labelZh === "") problems.push(`${member}: ${hexcode} has no Chinese name`);
      if (record.tagsZh.length === 0 || record.tagsZh.length > MAX_TAGS) {
        problems.push(`${member}: ${hexcode} has ${record.tagsZh.length} Chinese keywords, not 1 to ${MAX_TAGS}`);
      }
      previous = at;
      seen.add(hexcode);
      if (suffixed.has(hexcode) && !isSingleWithSelector(record)) {
        problems.push(`${hexcode} carries "_fe0f" but its text is not one code point followed by U+FE0F`);
      }
      return {
        unicode: record.emoji,
        hexcode,
        codepoint: normalizeEmojiCode(hexcode) + (suffixed.has(hexcode) ? "_fe0f" : ""),
        label: record.labelZh,
        tags: record.tagsZh,
      };
    });
  }
  for (const hexcode of suffixed) if (!seen.has(hexcode)) problems.push(`suffixed ${hexcode} is not in the file`);

  if (problems.length > 0) throw new Error(`the animated-emoji code list does not fit the catalogue:\n  ${problems.join("\n  ")}`);
  return JSON.stringify(file);
}
