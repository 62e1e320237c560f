import { describe, expect, it } from "vitest";
import prejoined from "virtual:prejoined-catalogue";
import { emojiByHexcode, emojiCatalogue, emojiCategories } from "../../ui/catalogue/catalogue";
import { materializeCatalogue } from "../../ui/catalogue/prejoined";
import type { BuiltCatalogue, EmojiRecord } from "../../ui/catalogue/types";
import { prejoinCatalogue, prejoinedModule, readDatasetTables } from "./dataset-reduction";
import { buildCatalogue, type EmojiDatasetTables } from "./records";

/**
 * Everything a reader can see of a record, field order included: its own enumerable entries in
 * order, variants the same way, and whether a variant's English keywords are its parent's list.
 */
function visible(record: EmojiRecord, parent?: EmojiRecord): unknown[] {
  return Object.entries(record).map(([key, value]) => {
    if (key === "skins") return [key, (value as EmojiRecord[]).map((variant) => visible(variant, record))];
    if (key === "tagsEn" && parent) return [key, value, value === parent.tagsEn];
    return [key, value];
  });
}

function expectSameCatalogue(actual: BuiltCatalogue, expected: BuiltCatalogue): void {
  expect(actual.records.map((record) => visible(record))).toEqual(expected.records.map((record) => visible(record)));
  expect(actual.categories.map((category) => Object.entries(category))).toEqual(
    expected.categories.map((category) => Object.entries(category)),
  );
  expect([...actual.byHexcode].map(([hexcode, record]) => [hexcode, visible(record)])).toEqual(
    [...expected.byHexcode].map(([hexcode, record]) => [hexcode, visible(record)]),
  );
}

async function evaluate(moduleText: string): Promise<unknown> {
  const module = (await import(/* @vite-ignore */ `data:text/javascript,${encodeURIComponent(moduleText)}`)) as {
    default: unknown;
  };
  return module.default;
}

const { tables: fullTables } = readDatasetTables();
const reference = buildCatalogue(fullTables);

describe("the pre-joined catalogue of the full emojibase tables", () => {
  it("is what the page's catalogue module is built from", () => {
    expect(prejoined).toEqual(prejoinCatalogue(fullTables));
  });

  it("gives the very records, variants, categories and lookup the tables give, field for field and in order", () => {
    expect(reference.records).toHaveLength(1914);
    expectSameCatalogue({ records: emojiCatalogue, categories: emojiCategories, byHexcode: emojiByHexcode }, reference);
    // What a reader that copies or serialises records sees, variants included.
    expect(JSON.stringify(emojiCatalogue)).toBe(JSON.stringify(reference.records));
    expect(emojiCatalogue).toEqual(reference.records);
  });

  it("survives being written as a module and read back", async () => {
    const data = prejoinCatalogue(fullTables);
    const read = (await evaluate(prejoinedModule(data))) as typeof data;
    expect(read).toEqual(data);
    expectSameCatalogue(materializeCatalogue(read), reference);
  });

  it("is written in far fewer characters than the tables it replaces", () => {
    const tablesText = Object.values(fullTables).reduce<number>((sum, table) => sum + JSON.stringify(table).length, 0);
    expect(prejoinedModule(prejoinCatalogue(fullTables)).length).toBeLessThan(tablesText / 2);
  });
});

const groupNames = {
  groups: { 0: "smileys-emotion", 1: "people-body", 2: "component", 3: "animals-nature", 5: "people-body", 11: "extras" },
};
const smile = { hexcode: "1F600", unicode: "\u{1F600}", label: "grinning face", group: 0, order: 1, tags: ["grin"] };
const wave = {
  hexcode: "1F44B",
  unicode: "\u{1F44B}",
  label: "waving hand",
  group: 1,
  order: 170,
  tags: ["wave"],
  skins: [
    { hexcode: "1F44B-1F3FB", unicode: "\u{1F44B}\u{1F3FB}", label: "waving hand: light skin tone", group: 9 },
    { hexcode: "1F44B-1F3FC", unicode: "\u{1F44B}\u{1F3FC}", tags: ["own", "", "tags"] },
    { hexcode: "1F44B-1F3FD", unicode: "\u{1F44B}\u{1F3FD}", tags: [] },
    { hexcode: "", unicode: "\u{1F44B}\u{1F3FE}", label: "dropped: no hex code" },
  ],
};

function tables(english: unknown, overrides: Partial<EmojiDatasetTables> = {}): EmojiDatasetTables {
  return { english, chinese: [], groupNames, shortcodes: {}, ...overrides };
}

describe("the pre-joined catalogue of any tables", () => {
  it.each<[string, EmojiDatasetTables]>([
    ["nothing at all", tables([])],
    ["tables that are not what they should be", { english: {}, chinese: null, groupNames: [], shortcodes: "x" }],
    [
      "dropped records among kept ones, unsorted, with equal keys and a repeated hex code",
      tables([
        { ...smile, hexcode: "A", group: 3, order: 5 },
        { ...smile, hexcode: "B", group: undefined },
        { ...smile, hexcode: "C", group: 2 },
        { ...smile, hexcode: "D", group: 11 },
        { ...smile, hexcode: "E", group: 0, order: 9 },
        { ...smile, hexcode: "F", group: "0", order: 9, unicode: "", emoji: "f" },
        { ...smile, hexcode: "E", group: null, order: null },
        "not a record",
      ]),
    ],
    ["two group numbers of one category, which stay apart", tables([{ ...smile, group: 5 }, { ...wave, group: 1 }])],
    [
      "variants with the parent's keywords, their own, and an empty list of their own",
      tables([wave], { shortcodes: { "1F44B-1F3FB": "wave_tone1", "1F44B-1F3FC": ["a", "", "b"] } }),
    ],
    [
      "a Chinese record for a variant's hex code, and a Chinese record that matches nothing",
      tables([wave, smile], {
        chinese: [
          { hexcode: "1F44B-1F3FB", label: "挥手: 较浅肤色", tags: ["挥手", "", "浅"] },
          { hexcode: "1F600", label: "嘿嘿", tags: ["笑脸"] },
          { hexcode: "1F600", label: "second one is ignored" },
          { hexcode: "1F601", label: "别的" },
        ],
        shortcodes: { "1F600": "grinning" },
      }),
    ],
    [
      "empty labels, keywords that are no list and a preset entry that is no list",
      tables([{ ...smile, label: undefined, tags: "grin" }], { shortcodes: { "1F600": 7 } }),
    ],
    [
      "texts whose lower case depends on their neighbours, across fields and across records",
      tables(
        [
          { ...smile, label: "ΟΔΟΣ", tags: ["Σ", "ΑΣ", "ΣΑ"] },
          { ...smile, hexcode: "1F601", order: 2, unicode: "Σ", label: "Α", tags: ["x\uD801"] },
          { ...smile, hexcode: "1F602", order: 3, unicode: "\uDC00", label: "ΑΣ" },
          { ...smile, hexcode: "1F603", order: 4, unicode: "\u0130", label: "ΑΣ\u0307" },
        ],
        { chinese: [{ hexcode: "1F600", label: "嘿\uD801", tags: ["\uDC00", "Σ"] }] },
      ),
    ],
    [
      "two records of one hex code with texts of their own, each with its own search text",
      tables([
        { ...smile, hexcode: "S", label: "first", tags: ["one"] },
        { ...smile, hexcode: "S", order: 2, unicode: "\u{1F601}", label: "second", tags: ["two"], skins: [{ hexcode: "S-1", unicode: "v" }] },
      ]),
    ],
    [
      "a variant whose hex code is another record's, which the lookup's last entry wins",
      tables([
        { ...wave, skins: [{ hexcode: "1F600", unicode: "\u{1F44B}\u{1F3FB}", label: "shadows the smile" }] },
        { ...smile, order: 171 },
        { ...smile, hexcode: "1F601", order: 172, skins: [{ hexcode: "1F44B", unicode: "x", label: "shadows the wave" }] },
      ]),
    ],
    [
      "variants sharing nothing with their parent, or half a surrogate pair, with more shortcodes than it",
      tables(
        [
          {
            ...wave,
            skins: [
              { hexcode: "X", unicode: "\u{1F44C}", label: "other", tags: ["a", "b", "c"] },
              { hexcode: "1F44B-1F3FB", unicode: "\u{1F44B}\u{1F3FB}\u{1F44B}", label: "" },
              { hexcode: "1F44B-FE0F", unicode: "\uD83D", label: "waving" },
            ],
          },
        ],
        { shortcodes: { "1F44B": "wave", X: ["w", "wa", "wave_x"], "1F44B-FE0F": ["wave", "wave", "wave"] } },
      ),
    ],
    [
      "texts holding the first choices of both separators",
      tables([{ ...smile, label: "a\tb|c", tags: ["\v", "~", "\f", "<x>"] }], { shortcodes: { "1F600": ["{", "\u0001"] } }),
    ],
  ])("gives what the tables give for %s", async (_, given) => {
    const data = prejoinCatalogue(given);
    const expected = buildCatalogue(given);
    expectSameCatalogue(materializeCatalogue(data), expected);
    expectSameCatalogue(materializeCatalogue((await evaluate(prejoinedModule(data))) as typeof data), expected);
  });

  it("refuses, at build time, texts that leave no separator to choose", () => {
    const everySeparator = ["\t", "\v", "\f", "\u0001", "\u0002"];
    expect(() => prejoinCatalogue(tables([{ ...smile, tags: everySeparator }]))).toThrow(/field separator/);
  });
});
