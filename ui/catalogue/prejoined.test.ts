import { describe, expect, it, vi } from "vitest";
import prejoined from "virtual:prejoined-catalogue";
import { prejoinCatalogue, readDatasetTables } from "../../tools/page-build/dataset-reduction";
import { materializeCatalogue, type PrejoinedCatalogue } from "./prejoined";
import { buildCatalogue } from "../../tools/page-build/records";
import { buildSearchIndex, searchIndex } from "./search-index";

const { tables } = readDatasetTables();
const reference = buildCatalogue(tables);

/** The page's catalogue, with every read of the variants' data counted. */
function countingVariantReads(data: PrejoinedCatalogue) {
  const counter = { reads: 0 };
  const counted = { ...data };
  for (const key of ["variantShapes", "variantEdits", "variantPieces"] as const) {
    Object.defineProperty(counted, key, {
      get() {
        counter.reads++;
        return data[key];
      },
    });
  }
  return { built: materializeCatalogue(counted), counter };
}

describe("the page's catalogue builds variants only when they are first read", () => {
  it("reads no variant data to load, list, search or look up records", () => {
    const { built, counter } = countingVariantReads(prejoined);
    const index = buildSearchIndex(built.records);
    for (const query of ["a", "grinning", "\u{1F44D}", "1f44d", "猫"]) searchIndex(index, query);
    for (const record of built.records) {
      const { emoji, hexcode, labelEn, labelZh, tagsEn, tagsZh, shortcodes, searchText } = record;
      expect(built.byHexcode.get(hexcode)).toBe(record);
      expect([emoji, labelEn, labelZh, ...tagsEn, ...tagsZh, ...shortcodes, searchText].every((t) => typeof t === "string")).toBe(true);
    }
    expect(counter.reads).toBe(0);

    const thumbsUp = built.byHexcode.get("1F44D")!;
    expect(thumbsUp.skins.map((variant) => variant.hexcode)).toEqual([
      "1F44D-1F3FB", "1F44D-1F3FC", "1F44D-1F3FD", "1F44D-1F3FE", "1F44D-1F3FF",
    ]);
    expect(counter.reads).toBeGreaterThan(0);
  });

  it("answers the same variants on every read, and the lookup answers those very objects", () => {
    const { records, byHexcode } = materializeCatalogue(prejoined);
    const wave = byHexcode.get("1F44B")!;
    // Looked up before the parent's list is read, then through the list, then looked up again.
    const medium = byHexcode.get("1F44B-1F3FD")!;
    expect(wave.skins[2]).toBe(medium);
    expect(wave.skins).toBe(wave.skins);
    expect(byHexcode.get("1F44B-1F3FD")).toBe(medium);
    const handshake = records.find((record) => record.hexcode === "1F91D")!;
    expect(handshake.skins).toHaveLength(25);
    expect(handshake.skins.every((variant) => byHexcode.get(variant.hexcode) === variant)).toBe(true);
  });

  it("gives each variant the fields the dataset rules give it, its search text included", () => {
    const { byHexcode } = materializeCatalogue(prejoined);
    for (const [hexcode, expected] of reference.byHexcode) {
      const actual = byHexcode.get(hexcode)!;
      expect(JSON.stringify(actual), hexcode).toBe(JSON.stringify(expected));
      expect(actual.searchText, hexcode).toBe(expected.searchText);
    }
  });
});

describe("the page's catalogue works out search texts when the first is read", () => {
  it("in one pass over every record, giving the search texts the dataset rules give", async () => {
    vi.resetModules();
    let passes = 0;
    vi.doMock("./normalize", async (importOriginal) => {
      const original = await importOriginal<typeof import("./normalize")>();
      return {
        ...original,
        normalizeSearchText: (text: string) => {
          passes++;
          return original.normalizeSearchText(text);
        },
      };
    });
    try {
      const { materializeCatalogue: materialize } = await import("./prejoined");
      const { records } = materialize(prejoined);
      expect(passes).toBe(0);
      expect(records[1]!.searchText).toBe(reference.records[1]!.searchText);
      expect(passes).toBe(1);
      expect(records.map((record) => record.searchText)).toEqual(reference.records.map((record) => record.searchText));
      expect(passes).toBe(1);
      // An object made from a record reads the record's search text.
      expect((Object.create(records[5]!) as typeof records[number]).searchText).toBe(records[5]!.searchText);
    } finally {
      vi.doUnmock("./normalize");
      vi.resetModules();
    }
  });
});

describe("the page's lookup by hex code", () => {
  const { records, byHexcode } = materializeCatalogue(prejoined);

  it("holds every record and variant once, each record followed by its variants", () => {
    expect(byHexcode.size).toBe(reference.byHexcode.size);
    expect([...byHexcode.keys()]).toEqual([...reference.byHexcode.keys()]);
    const visited: string[] = [];
    byHexcode.forEach((record, hexcode, map) => {
      expect(map).toBe(byHexcode);
      expect(record.hexcode).toBe(hexcode);
      visited.push(hexcode);
    });
    expect(visited).toEqual([...reference.byHexcode.keys()]);
    expect([...byHexcode.values()].slice(0, 2)).toEqual([records[0], records[1]]);
  });

  it.each([
    ["a lower-case record code", "1f600"],
    ["a lower-case variant code", "1f44d-1f3fb"],
    ["a variant code with U+FE0F added", "1F44D-1F3FB-FE0F"],
    ["a skin-tone modifier", "1F3FB"],
    ["a variant code cut short", "1F44D-1F3F"],
    ["the empty text", ""],
  ])("finds nothing for %s", (_, hexcode) => {
    expect(byHexcode.get(hexcode)).toBeUndefined();
    expect(byHexcode.has(hexcode)).toBe(false);
  });
});

describe("the pre-joined texts", () => {
  const data = prejoinCatalogue(tables);
  const fields = (text: string) => text.split(data.fieldSeparator);

  it("hold every text that fits a byte a character in the narrow string, and only those", () => {
    expect(/[^\u0000-\u00FF]/.test(data.narrowText)).toBe(false);
    expect(fields(data.wideText).filter((text) => !/[^\u0000-\u00FF]/.test(text))).toEqual([]);
    // Hex codes, English names and keywords, and shortcodes are all narrow; a few keywords and
    // names with a curly apostrophe or a dash are not, and go wide.
    const narrow = new Set(fields(data.narrowText));
    expect(reference.records.every((record) => narrow.has(record.hexcode) && record.shortcodes.every((s) => narrow.has(s)))).toBe(true);
  });

  it("write the variants in a small fraction of their texts' length", () => {
    const variantTexts = reference.records
      .flatMap((record) => record.skins)
      .flatMap((variant) => [variant.emoji, variant.hexcode, variant.labelEn, ...variant.shortcodes]);
    const written = data.variantEdits.length + data.variantPieces.length + data.variantShapes.length;
    expect(written).toBeLessThan(variantTexts.join("").length / 2);
  });
});
