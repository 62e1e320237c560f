// The checked-in data file itself: its bytes, its entries against the catalogue, and its index.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import {
  animatedEmojiFileText,
  animatedMemberKey,
  parseAnimatedEmojiCodeList,
  type AnimatedEmojiCodeList,
} from "../../tools/page-build/animated-emoji-file";
import { readDatasetTables } from "../../tools/page-build/dataset-reduction";
import { buildCatalogue } from "../../tools/page-build/records";
import { buildAnimatedEmojiIndex, normalizeEmojiCode, validateAnimatedEmojiData } from "./animated-emoji";
import { emojiByHexcode, emojiCatalogue, emojiCategories } from "./catalogue";

const here = dirname(fileURLToPath(import.meta.url));
const bytes = readFileSync(join(here, "../data/animatedEmojiData.json"));
const text = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true }).decode(bytes);
const file = JSON.parse(text) as Record<string, { unicode: string; hexcode: string; codepoint: string; label: string; tags: string[] }[]>;
const entries = Object.values(file).flat();
const codeList = parseAnimatedEmojiCodeList(
  JSON.parse(readFileSync(join(here, "../../tools/animated-emoji-codes.json"), "utf8")),
);

const isSingle = (hexcode: string) => !hexcode.includes("-");
const endsInSelector = (emoji: string) => emoji.endsWith("\uFE0F");

describe("the animated-emoji data file", () => {
  it("is 81,391 bytes of compact UTF-8 JSON without a byte-order mark or a final newline", () => {
    expect(bytes.length).toBe(81391);
    expect(text.charCodeAt(0)).not.toBe(0xfeff);
    expect(text.endsWith("}")).toBe(true);
    expect(JSON.stringify(file)).toBe(text);
  });

  it("holds the nine categories in display order with 161/63/95/68/74/43/65/36/4 entries, 609 in all", () => {
    expect(Object.entries(file).map(([member, list]) => [member, list.length])).toEqual([
      ["smileys_emotion", 161],
      ["people_body", 63],
      ["animals_nature", 95],
      ["food_drink", 68],
      ["travel_places", 74],
      ["activities", 43],
      ["objects", 65],
      ["symbols", 36],
      ["flags", 4],
    ]);
    expect(Object.keys(file)).toEqual(emojiCategories.map((category) => animatedMemberKey(category.key)));
    expect(entries).toHaveLength(609);
  });

  it("takes each entry's text, name and keywords from its top-level record, in the record's category and catalogue order", () => {
    const position = new Map(emojiCatalogue.map((record, i) => [record.hexcode, i]));
    for (const [member, list] of Object.entries(file)) {
      let previous = -1;
      for (const e of list) {
        expect(Object.keys(e), e.hexcode).toEqual(["unicode", "hexcode", "codepoint", "label", "tags"]);
        const at = position.get(e.hexcode);
        expect(at, `${e.hexcode} is a top-level record`).toBeDefined();
        const record = emojiCatalogue[at!]!;
        expect({ member, unicode: e.unicode, label: e.label, tags: e.tags }, e.hexcode).toEqual({
          member: animatedMemberKey(record.groupKey),
          unicode: record.emoji,
          label: record.labelZh,
          tags: record.tagsZh,
        });
        expect(e.tags.length, e.hexcode).toBeGreaterThanOrEqual(1);
        expect(e.tags.length, e.hexcode).toBeLessThanOrEqual(16);
        expect(at!, `${e.hexcode} follows the previous entry`).toBeGreaterThan(previous);
        previous = at!;
      }
    }
    expect(new Set(entries.map((e) => e.hexcode)).size).toBe(609);
  });

  it("keys 549 entries by their normalised hex code and 60 single selector-ending ones with a trailing _fe0f", () => {
    const plain = entries.filter((e) => e.codepoint === normalizeEmojiCode(e.hexcode));
    const suffixed = entries.filter((e) => e.codepoint === `${normalizeEmojiCode(e.hexcode)}_fe0f`);
    expect(plain).toHaveLength(549);
    expect(suffixed.map((e) => e.hexcode)).toEqual(expect.arrayContaining([...codeList.fe0fSuffixed]));
    expect(suffixed).toHaveLength(60);
    expect(suffixed.every((e) => isSingle(e.hexcode) && endsInSelector(e.unicode))).toBe(true);
    expect(entries.filter((e) => isSingle(e.hexcode))).toHaveLength(598);
    expect(entries.filter((e) => isSingle(e.hexcode) && endsInSelector(e.unicode))).toHaveLength(126);
    expect(file.smileys_emotion!.find((e) => e.hexcode === "1F62E-200D-1F4A8")?.codepoint).toBe("1f62e_200d_1f4a8");
  });

  it("survives validation unchanged", () => {
    const data = validateAnimatedEmojiData(file);
    expect(data && Object.fromEntries(data)).toEqual(file);
  });

  it("is what the generator writes from the pinned datasets and the checked-in code list", () => {
    const { records } = buildCatalogue(readDatasetTables().tables);
    expect(animatedEmojiFileText(records, codeList)).toBe(text);
  });
});

describe("the index of the data file", () => {
  const index = buildAnimatedEmojiIndex(validateAnimatedEmojiData(file));
  const lookUp = (hexcode: string) => index.get(normalizeEmojiCode(hexcode));

  it("holds 669 keys for 609 entries: every codepoint and the 60 hex codes that differ from theirs", () => {
    expect(index.size).toBe(669);
    expect(new Set(index.values()).size).toBe(609);
  });

  it.each([
    ["263A", "263a_fe0f"],
    ["1F44D", "1f44d"],
    ["1F62E-200D-1F4A8", "1f62e_200d_1f4a8"],
    ["1F3F3", "1f3f3_fe0f"],
  ])("finds the record %s under the entry whose codepoint is %s", (hexcode, codepoint) => {
    expect(lookUp(hexcode)).toMatchObject({ hexcode, codepoint });
  });

  it("finds every entry by its record's hex code, and nothing for the 1,305 other records or any variant", () => {
    const withEntry = new Set(entries.map((e) => e.hexcode));
    for (const record of emojiCatalogue) {
      expect(lookUp(record.hexcode)?.hexcode, record.hexcode).toBe(withEntry.has(record.hexcode) ? record.hexcode : undefined);
      for (const variant of record.skins) expect(lookUp(variant.hexcode), variant.hexcode).toBeUndefined();
    }
    expect(emojiCatalogue.filter((record) => !withEntry.has(record.hexcode))).toHaveLength(1305);
    expect(emojiByHexcode.has("1F44D-1F3FB")).toBe(true);
    expect(lookUp("1F44D-1F3FB")).toBeUndefined();
  });
});

describe("animatedEmojiFileText", () => {
  const { records } = buildCatalogue(readDatasetTables().tables);
  const edit = (change: (members: Record<string, string[]>, suffixed: string[]) => void): AnimatedEmojiCodeList => {
    const members = Object.fromEntries(Object.entries(codeList.members).map(([k, v]) => [k, [...v]]));
    const suffixed = [...codeList.fe0fSuffixed];
    change(members, suffixed);
    return { members, fe0fSuffixed: suffixed };
  };

  it.each([
    ["a skin-tone variant", edit((m) => m.people_body!.push("1F44D-1F3FB")), "1F44D-1F3FB is no top-level catalogue record"],
    ["a code the catalogue lacks", edit((m) => m.flags!.push("1F1E6")), "1F1E6 is no top-level catalogue record"],
    ["a code in another category's member", edit((m) => m.flags!.unshift("1F600")), "flags: 1F600 belongs to smileys-emotion"],
    ["two codes out of catalogue order", edit((m) => m.flags!.reverse()), "is out of catalogue order"],
    ["a code listed twice", edit((m) => m.smileys_emotion!.push("1F5EF", "1F5EF")), "1F5EF is listed twice"],
    ["a suffix on a sequence", edit((_, s) => s.push("1F62E-200D-1F4A8")), "1F62E-200D-1F4A8 carries"],
    ["a suffix on a code without the selector", edit((_, s) => s.push("1F600")), "1F600 carries"],
    ["a suffixed code not in the file", edit((_, s) => s.push("2122-FE0F")), "suffixed 2122-FE0F is not in the file"],
    [
      "members out of display order",
      edit((m) => {
        const flags = m.flags!;
        delete m.flags;
        m.aaa = [];
        m.flags = flags;
      }),
      "members must be",
    ],
  ])("refuses a code list with %s", (_, codes, problem) => {
    expect(() => animatedEmojiFileText(records, codes)).toThrow(problem);
  });

  it.each([
    ["no members", { fe0fSuffixed: [] }],
    ["a member that is no list of texts", { members: { flags: [1] }, fe0fSuffixed: [] }],
    ["no suffixed list", { members: {} }],
  ])("refuses a code list file with %s", (_, value) => {
    expect(() => parseAnimatedEmojiCodeList(value)).toThrow("the code list must be");
  });
});
