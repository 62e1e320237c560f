import { describe, expect, it } from "vitest";
import { normalizeSearchText } from "../../ui/catalogue/normalize";
import { buildCatalogue, type EmojiDatasetTables } from "./records";

const groupNames = {
  groups: { 0: "smileys-emotion", 1: "people-body", 2: "component", 3: "animals-nature", 8: "symbols", 9: "flags", 11: "extras" },
};

function tables(english: unknown[], overrides: Partial<EmojiDatasetTables> = {}): EmojiDatasetTables {
  return { english, chinese: [], groupNames, shortcodes: {}, ...overrides };
}

const smile = { hexcode: "1F600", unicode: "\u{1F600}", label: "grinning face", group: 0, order: 1, tags: ["grin"] };

describe("buildCatalogue drops a dataset record", () => {
  it.each([
    ["without a hex code", { ...smile, hexcode: undefined }],
    ["with an empty hex code", { ...smile, hexcode: "" }],
    ["without emoji text", { ...smile, unicode: undefined }],
    ["with empty emoji text", { ...smile, unicode: "" }],
    ["without a group, as the regional indicators", { ...smile, group: undefined }],
    ["of the component group, as the skin-tone modifiers", { ...smile, group: 2 }],
    ["whose group has no name", { ...smile, group: 10 }],
    ["whose group is named but is no category", { ...smile, group: 11 }],
    ["whose group is no number", { ...smile, group: "x" }],
    ["that is no object", "1F600"],
  ])("%s", (_, record) => {
    const built = buildCatalogue(tables([record]));
    expect(built.records).toEqual([]);
    expect(built.byHexcode.size).toBe(0);
  });
});

describe("buildCatalogue fills a record", () => {
  it("from the Chinese top-level record, the preset and the English record, with a null group as 0", () => {
    const built = buildCatalogue(
      tables([{ ...smile, group: null, emoticon: ":D", tags: ["grin", "", "face"] }], {
        chinese: [{ hexcode: "1F600", label: "嘿嘿", tags: ["笑脸", ""], unicode: "x", group: 4 }],
        shortcodes: { "1F600": ["grinning", "grinning_face"] },
      }),
    );
    expect(built.records).toEqual([
      {
        emoji: "\u{1F600}",
        hexcode: "1F600",
        group: 0,
        groupKey: "smileys-emotion",
        order: 1,
        labelEn: "grinning face",
        labelZh: "嘿嘿",
        tagsEn: ["grin", "face"],
        tagsZh: ["笑脸"],
        shortcodes: ["grinning", "grinning_face"],
        skins: [],
        searchText: "\u{1F600}1f600grinningface嘿嘿grinface笑脸grinninggrinningface",
      },
    ]);
    expect(Object.keys(built.records[0]!)).toEqual([
      "emoji", "hexcode", "group", "groupKey", "order", "labelEn", "labelZh",
      "tagsEn", "tagsZh", "shortcodes", "skins", "searchText",
    ]);
  });

  it.each([
    ["the text from emoji before unicode", { emoji: "A", unicode: "B" }, { emoji: "A" }],
    ["the text from unicode when emoji is empty", { emoji: "", unicode: "B" }, { emoji: "B" }],
    ["an empty English label when the label is absent", { label: undefined }, { labelEn: "" }],
    ["no English keywords when tags is no list", { tags: "grin" }, { tagsEn: [] }],
    ["order 0 when it is absent", { order: undefined }, { order: 0 }],
    ["order 0 when it is null", { order: null }, { order: 0 }],
    ["a group given as numeric text", { group: "3" }, { group: 3, groupKey: "animals-nature" }],
  ])("takes %s", (_, change, expected) => {
    const [record] = buildCatalogue(tables([{ ...smile, ...change }])).records;
    expect(record).toMatchObject(expected);
  });

  it("keeps a record whose Chinese counterpart is missing, with no Chinese texts", () => {
    const built = buildCatalogue(tables([smile], { chinese: [{ hexcode: "1F601", label: "别的", tags: ["别"] }] }));
    expect(built.records[0]).toMatchObject({ labelZh: "", tagsZh: [] });
  });

  it.each([
    ["a single string becomes a one-element list", "grinning", ["grinning"]],
    ["a list stays as it is", ["a", "b", "c", "d"], ["a", "b", "c", "d"]],
    ["no entry gives no shortcodes", undefined, []],
  ])("reads a shortcode entry: %s", (_, entry, expected) => {
    const preset = entry === undefined ? { "1F601": "other" } : { "1F600": entry };
    expect(buildCatalogue(tables([smile], { shortcodes: preset })).records[0]!.shortcodes).toEqual(expected);
  });
});

describe("buildCatalogue builds skin-tone variants", () => {
  const wave = {
    hexcode: "1F44B",
    unicode: "\u{1F44B}",
    label: "waving hand",
    group: 1,
    order: 170,
    tags: ["wave"],
    skins: [
      { hexcode: "1F44B-1F3FB", unicode: "\u{1F44B}\u{1F3FB}", label: "waving hand: light skin tone", group: 9, order: 171 },
      { hexcode: "1F44B-1F3FC", unicode: "\u{1F44B}\u{1F3FC}", tags: ["own"] },
      { hexcode: "", unicode: "\u{1F44B}\u{1F3FD}", label: "dropped: no hex code" },
      { hexcode: "1F44B-1F3FE", label: "dropped: no text" },
    ],
  };
  const built = buildCatalogue(
    tables([wave], {
      chinese: [
        {
          hexcode: "1F44B",
          label: "挥手",
          tags: ["挥手"],
          skins: [{ hexcode: "1F44B-1F3FB", label: "挥手: 较浅肤色", tags: ["不读"] }],
        },
      ],
      shortcodes: { "1F44B-1F3FB": "wave_tone1" },
    }),
  );
  const [light, mediumLight] = built.records[0]!.skins;

  it("keeps the variants that are not dropped, in dataset order", () => {
    expect(built.records[0]!.skins.map((v) => v.hexcode)).toEqual(["1F44B-1F3FB", "1F44B-1F3FC"]);
  });

  it("puts a variant in its parent's group and order, whatever the dataset gives the skin", () => {
    expect(light).toMatchObject({ group: 1, groupKey: "people-body", order: 170 });
  });

  it("takes the skin's own label and tags, else the parent's", () => {
    expect(light).toMatchObject({ labelEn: "waving hand: light skin tone", tagsEn: ["wave"] });
    expect(mediumLight).toMatchObject({ labelEn: "waving hand", tagsEn: ["own"] });
  });

  it("looks up Chinese texts and shortcodes by the variant's own hex code, so only shortcodes are found", () => {
    expect(light).toMatchObject({ labelZh: "", tagsZh: [], shortcodes: ["wave_tone1"], skins: [] });
    expect(light!.searchText).toBe("\u{1F44B}\u{1F3FB}1f44b1f3fbwavinghandlightskintonewavewavetone1");
  });

  it("maps each record and then its variants by hex code", () => {
    expect([...built.byHexcode.keys()]).toEqual(["1F44B", "1F44B-1F3FB", "1F44B-1F3FC"]);
    expect(built.byHexcode.get("1F44B-1F3FC")).toBe(mediumLight);
  });
});

describe("buildCatalogue orders and indexes", () => {
  it("sorts stably by group then order, keeping dataset order for equal keys", () => {
    const records = [
      { hexcode: "A", unicode: "a", group: 1, order: 5 },
      { hexcode: "B", unicode: "b", group: 0, order: 9 },
      { hexcode: "C", unicode: "c", group: 1, order: 2 },
      { hexcode: "D", unicode: "d", group: 0, order: 9 },
      { hexcode: "E", unicode: "e", group: 0, order: 1 },
    ];
    expect(buildCatalogue(tables(records)).records.map((r) => r.hexcode)).toEqual(["E", "B", "D", "C", "A"]);
  });

  it("lets a later record replace an earlier one of the same hex code in the lookup", () => {
    const built = buildCatalogue(
      tables([
        { hexcode: "X", unicode: "first", group: 0, order: 1 },
        { hexcode: "X", unicode: "second", group: 0, order: 2 },
      ]),
    );
    expect(built.records).toHaveLength(2);
    expect(built.byHexcode.get("X")?.emoji).toBe("second");
  });

  it("gives a category group 0 when the group names do not name it", () => {
    const built = buildCatalogue(tables([], { groupNames: { groups: { 5: "people-body" } } }));
    expect(built.categories.map((c) => [c.key, c.group]).slice(0, 3)).toEqual([
      ["smileys-emotion", 0],
      ["people-body", 5],
      ["animals-nature", 0],
    ]);
  });

  it("builds an empty catalogue from tables that are not what they should be", () => {
    const built = buildCatalogue({ english: {}, chinese: null, groupNames: [], shortcodes: "x" });
    expect(built.records).toEqual([]);
    expect(built.categories).toHaveLength(9);
  });
});

describe("buildCatalogue's search text", () => {
  // The builder runs the fields together before normalising where that cannot change the result;
  // these rows are the cases where it could, checked against the literal definition.
  it.each([
    ["a plain record", { label: "Grinning Face", tags: ["big_grin", "Smile-y"] }, "嘿嘿"],
    ["a capital sigma ending one field before a capital", { label: "x", tags: ["ΟΔΟΣ", "Αθήνα"] }, "嘿嘿"],
    ["a capital sigma inside a field", { label: "ΣΟΣ:x", tags: ["ΑΣ"] }, "嘿嘿"],
    ["a lone high surrogate before a field opening with a lone low one", { label: "x", tags: ["x\uD801", "\uDC00y"] }, "嘿嘿"],
    ["a Chinese name ending in a lone high surrogate", { label: "x", tags: ["\uDC00y"] }, "嘿\uD801"],
    ["a lone low surrogate alone", { label: "\uDC00", tags: ["\uD801"] }, "嘿嘿"],
    ["white space of every kind and the ignored characters", { label: "a\u3000b\u00A0c:d_e-f", tags: [" g "] }, "嘿嘿"],
  ])("is the normalised fields joined by spaces for %s", (_, change, labelZh) => {
    const source = { ...smile, ...change };
    const [record] = buildCatalogue(
      tables([source], { chinese: [{ hexcode: "1F600", label: labelZh, tags: ["Ω"] }], shortcodes: { "1F600": ["A_b"] } }),
    ).records;
    const fields = [source.unicode, source.hexcode, source.label, labelZh, ...source.tags, "Ω", "A_b"];
    expect(record!.searchText).toBe(normalizeSearchText(fields.join(" ")));
  });
});
