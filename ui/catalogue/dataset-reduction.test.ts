import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { describe, expect, it } from "vitest";
import { emojiByHexcode, emojiCatalogue, emojiCategories } from "./catalogue";
import { DATASET_REDUCERS, reducedModule } from "./dataset-reduction";
import { buildCatalogue } from "./records";
import bundledChinese from "emojibase-data/zh/compact.json";

const require = createRequire(import.meta.url);
const rawText = (file: string) => readFileSync(require.resolve(`emojibase-data/${file}`), "utf8");
const raw = (file: string): unknown => JSON.parse(rawText(file));
// A string of Latin-1 characters takes one byte per character in the engine, any other two.
const engineBytes = (text: string) => text.length * (/[^\u0000-\u00ff]/.test(text) ? 2 : 1);

describe("the build-time reduction of the emojibase tables", () => {
  it("builds the very catalogue the unreduced tables give, which the page's module is built from", () => {
    const full = buildCatalogue({
      english: raw("en/compact.json"),
      chinese: raw("zh/compact.json"),
      groupNames: raw("meta/groups.json"),
      shortcodes: raw("en/shortcodes/emojibase.json"),
    });
    expect(emojiCatalogue).toEqual(full.records);
    expect(emojiCategories).toEqual(full.categories);
    expect([...emojiByHexcode.keys()]).toEqual([...full.byHexcode.keys()]);
  });

  it("keeps only the fields the catalogue reads, with their values untouched", () => {
    const english = DATASET_REDUCERS["en/compact.json"]!(raw("en/compact.json")) as Record<string, unknown>[];
    const thumbsUp = english.find((r) => r.hexcode === "1F44D");
    expect(thumbsUp).toEqual({
      hexcode: "1F44D",
      unicode: "\u{1F44D}\uFE0F",
      group: 1,
      order: 353,
      label: "thumbs up",
      tags: ["+1", "good", "hand", "like", "thumb", "up", "yes"],
      skins: expect.arrayContaining([{ hexcode: "1F44D-1F3FB", unicode: "\u{1F44D}\u{1F3FB}", label: "thumbs up: light skin tone" }]),
    });
    // Records without a group stay without one, so the builder still drops them.
    expect(english.find((r) => r.hexcode === "1F1E6")).toEqual({ hexcode: "1F1E6", unicode: "\u{1F1E6}", label: "regional indicator A" });

    const chinese = DATASET_REDUCERS["zh/compact.json"]!(raw("zh/compact.json")) as Record<string, unknown>[];
    expect(chinese.find((r) => r.hexcode === "1F44D")).toEqual({
      hexcode: "1F44D",
      label: "拇指向上",
      tags: ["同意", "好", "手", "拇指", "真棒", "赞", "赞成", "顶一下"],
    });
    expect(DATASET_REDUCERS["meta/groups.json"]!(raw("meta/groups.json"))).toEqual({
      groups: (raw("meta/groups.json") as { groups: unknown }).groups,
    });
  });

  it("is applied by the build the page's module goes through", () => {
    const first = (bundledChinese as unknown[])[0];
    expect(first).toEqual({ hexcode: "1F1E6", label: "区域指标 A" });
  });

  it.each(["en/compact.json", "zh/compact.json", "meta/groups.json"])(
    "writes %s as a module that gives back the reduced table from a text the engine keeps in fewer bytes",
    async (file) => {
      const reduced = DATASET_REDUCERS[file]!(raw(file));
      const text = reducedModule(file, reduced);
      const module = (await import(/* @vite-ignore */ `data:text/javascript,${encodeURIComponent(text)}`)) as {
        default: unknown;
      };
      expect(module.default).toEqual(reduced);
      expect(engineBytes(text)).toBeLessThan(engineBytes(rawText(file)));
    },
  );

  it("keeps the English table's module text within Latin-1, emoji written as escapes", () => {
    const text = reducedModule("en/compact.json", DATASET_REDUCERS["en/compact.json"]!(raw("en/compact.json")));
    expect(/[^\u0000-\u00ff]/.test(text)).toBe(false);
    expect(text).toContain("\\\\ud83d\\\\ude00");
  });
});
