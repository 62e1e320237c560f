import { describe, expect, it } from "vitest";
import { emojiByHexcode, emojiCatalogue, emojiCategories, emojisInGroup } from "./catalogue";
import type { EmojiRecord } from "./types";

const variants = emojiCatalogue.flatMap((record) => record.skins);

function hexcodeOf(text: string): string {
  const points = Array.from(text, (ch) => ch.codePointAt(0)!.toString(16).toUpperCase().padStart(4, "0"));
  // A lone code point followed by U+FE0F is keyed without the selector ("263A" for "☺️").
  if (points.length === 2 && points[1] === "FE0F") points.pop();
  return points.join("-");
}

describe("emojiCatalogue", () => {
  it("holds 1,914 records carrying 2,030 variants, 330 of them with variants (311 of five, 19 of 25)", () => {
    expect(emojiCatalogue).toHaveLength(1914);
    expect(variants).toHaveLength(2030);
    const counts = emojiCatalogue.filter((r) => r.skins.length > 0).map((r) => r.skins.length);
    expect(counts).toHaveLength(330);
    expect(counts.filter((n) => n === 5)).toHaveLength(311);
    expect(counts.filter((n) => n === 25)).toHaveLength(19);
  });

  it("starts with the grinning face and ends with the flag of Wales", () => {
    expect(emojiCatalogue[0]).toMatchObject({
      emoji: "\u{1F600}",
      hexcode: "1F600",
      group: 0,
      groupKey: "smileys-emotion",
      labelEn: "grinning face",
      labelZh: "嘿嘿",
      shortcodes: ["grinning", "grinning_face"],
      skins: [],
    });
    expect(emojiCatalogue.at(-1)).toMatchObject({
      hexcode: "1F3F4-E0067-E0062-E0077-E006C-E0073-E007F",
      labelEn: "flag: Wales",
      groupKey: "flags",
    });
  });

  it("is sorted by group, then by dataset order", () => {
    for (let i = 1; i < emojiCatalogue.length; i++) {
      const [a, b] = [emojiCatalogue[i - 1]!, emojiCatalogue[i]!];
      expect(a.group < b.group || (a.group === b.group && a.order < b.order), `${a.hexcode} before ${b.hexcode}`).toBe(
        true,
      );
    }
  });

  it("gives every record its Chinese name, both keyword lists, a shortcode and an order in 1..5225", () => {
    const incomplete = emojiCatalogue.filter(
      (r) =>
        r.labelZh === "" ||
        r.labelEn === "" ||
        r.tagsEn.length === 0 ||
        r.tagsZh.length === 0 ||
        r.shortcodes.length === 0 ||
        r.order < 1 ||
        r.order > 5225,
    );
    expect(incomplete.map((r) => r.hexcode)).toEqual([]);
  });

  it("keys each record and variant by its text's code points, leaving out U+FE0F only after a lone code point", () => {
    const all = [...emojiCatalogue, ...variants];
    expect(all.filter((r) => r.hexcode !== hexcodeOf(r.emoji)).map((r) => r.hexcode)).toEqual([]);
    expect(all.filter((r) => !/^[0-9A-F]{4,5}(-[0-9A-F]{4,5}){0,9}$/.test(r.hexcode))).toEqual([]);
    expect(all.filter((r) => r.emoji.endsWith("\uFE0F") && Array.from(r.emoji).length === 2)).toHaveLength(359);
    expect(emojiByHexcode.get("0023-FE0F-20E3")?.emoji).toBe("#\uFE0F\u20E3");
    expect(emojiByHexcode.get("2764-FE0F-200D-1F525")?.emoji).toBe("\u2764\uFE0F\u200D\u{1F525}");
  });

  it.each([
    ["the 26 regional-indicator letters (no group)", 0x1f1e6, 26],
    ["the five skin-tone modifiers (component group)", 0x1f3fb, 5],
    ["the four hair components (component group)", 0x1f9b0, 4],
  ])("drops %s", (_, first, count) => {
    for (let cp = first; cp < first + count; cp++) {
      const hexcode = cp.toString(16).toUpperCase();
      expect(emojiByHexcode.has(hexcode), hexcode).toBe(false);
      expect(emojiCatalogue.some((r) => r.emoji === String.fromCodePoint(cp))).toBe(false);
    }
  });
});

describe("skin-tone variants", () => {
  it("build 1F44D-1F3FB from its own label and the parent's group, order and English keywords", () => {
    const parent = emojiByHexcode.get("1F44D")!;
    expect(emojiByHexcode.get("1F44D-1F3FB")).toEqual({
      emoji: "\u{1F44D}\u{1F3FB}",
      hexcode: "1F44D-1F3FB",
      group: 1,
      groupKey: "people-body",
      order: parent.order,
      labelEn: "thumbs up: light skin tone",
      labelZh: "",
      tagsEn: parent.tagsEn,
      tagsZh: [],
      shortcodes: ["+1_tone1", "thumbsup_tone1", "yes_tone1"],
      skins: [],
      searchText: expect.any(String),
    });
  });

  it("always fall in their parent's category, with no Chinese texts and no variants of their own", () => {
    const misfits = emojiCatalogue.flatMap((parent) =>
      parent.skins.filter(
        (v: EmojiRecord) =>
          v.group !== parent.group ||
          v.groupKey !== parent.groupKey ||
          v.order !== parent.order ||
          v.labelZh !== "" ||
          v.tagsZh.length > 0 ||
          v.skins.length > 0 ||
          v.tagsEn !== parent.tagsEn,
      ),
    );
    expect(misfits.map((v) => v.hexcode)).toEqual([]);
  });
});

describe("emojiCategories", () => {
  it("lists the nine categories in display order with their Chinese labels and icons", () => {
    expect(emojiCategories).toEqual([
      { id: "smileys-emotion", group: 0, label: "笑脸", icon: "\u{1F600}", key: "smileys-emotion" },
      { id: "people-body", group: 1, label: "人物", icon: "\u{1F44B}", key: "people-body" },
      { id: "animals-nature", group: 3, label: "自然", icon: "\u{1F33F}", key: "animals-nature" },
      { id: "food-drink", group: 4, label: "食物", icon: "\u{1F34E}", key: "food-drink" },
      { id: "travel-places", group: 5, label: "旅行", icon: "\u2708\uFE0F", key: "travel-places" },
      { id: "activities", group: 6, label: "活动", icon: "\u26BD", key: "activities" },
      { id: "objects", group: 7, label: "物品", icon: "\u{1F4A1}", key: "objects" },
      { id: "symbols", group: 8, label: "符号", icon: "\u2764\uFE0F", key: "symbols" },
      { id: "flags", group: 9, label: "旗帜", icon: "\u{1F3F3}\uFE0F", key: "flags" },
    ]);
    // Field order is part of the shared shape.
    expect(Object.keys(emojiCategories[0]!)).toEqual(["id", "group", "label", "icon", "key"]);
  });

  it("hold 171, 388, 160, 131, 219, 85, 266, 224 and 270 records", () => {
    expect(emojiCategories.map((c) => emojisInGroup(c.group).length)).toEqual([
      171, 388, 160, 131, 219, 85, 266, 224, 270,
    ]);
  });
});

describe("emojisInGroup", () => {
  it.each([
    [2, "the component group is no category"],
    [10, "a number past the last group"],
    [-1, "a negative number"],
  ])("answers an empty list for %i (%s)", (group) => {
    expect(emojisInGroup(group)).toEqual([]);
  });

  it("answers the 270 flags in catalogue order, starting with the chequered flag", () => {
    const flags = emojisInGroup(9);
    expect(flags).toHaveLength(270);
    expect(flags[0]).toMatchObject({ emoji: "\u{1F3C1}", hexcode: "1F3C1" });
    expect(flags).toEqual(emojiCatalogue.filter((r) => r.groupKey === "flags"));
  });

  it("answers a new list each call, so a caller's change never reaches the catalogue", () => {
    const first = emojisInGroup(0);
    first.length = 0;
    expect(emojisInGroup(0)).toHaveLength(171);
    expect(emojisInGroup(0)).not.toBe(emojisInGroup(0));
  });
});

describe("emojiByHexcode", () => {
  it("holds all 3,944 records and variants, each under its own hex code", () => {
    expect(emojiByHexcode.size).toBe(3944);
    for (const record of [...emojiCatalogue, ...variants]) expect(emojiByHexcode.get(record.hexcode)).toBe(record);
  });

  it("finds 263A as the record whose text is ☺️", () => {
    expect(emojiByHexcode.get("263A")?.emoji).toBe("\u263A\uFE0F");
  });

  it.each([
    ["263A-FE0F", "no tolerance for U+FE0F"],
    ["1f600", "no case folding"],
    [" 1F600 ", "no trimming"],
    ["1F3FB", "a skin-tone modifier is no record"],
    ["", "the empty text"],
  ])("finds nothing for %j (%s)", (hexcode) => {
    expect(emojiByHexcode.get(hexcode)).toBeUndefined();
  });
});
