import { afterEach, describe, expect, it, vi } from "vitest";
import {
  ANIMATED_EMOJI_DATA_PATH,
  buildAnimatedEmojiIndex,
  loadAnimatedEmojiData,
  normalizeEmojiCode,
  validateAnimatedEmojiData,
} from "./animated-emoji";
import type { AnimatedEmojiData, AnimatedEmojiEntry } from "./types";

function entry(fields: Partial<AnimatedEmojiEntry> & Pick<AnimatedEmojiEntry, "codepoint">): AnimatedEmojiEntry {
  return { unicode: "", hexcode: "", label: "", tags: [], ...fields };
}

const GRINNING = { unicode: "😀", hexcode: "1F600", codepoint: "1f600", label: "嘿嘿", tags: ["笑脸", "脸", "高兴"] };

describe("normalizeEmojiCode", () => {
  it.each([
    ["a single code point", "263A", "263a"],
    ["a sequence", "1F62E-200D-1F4A8", "1f62e_200d_1f4a8"],
    ["white space of the page's set at both ends", "\u3000\t 1F600-FE0F \uFEFF\u00A0", "1f600_fe0f"],
    ["inner spaces, which stay", " 1F600 - FE0F ", "1f600 _ fe0f"],
    ["a zero-width space, which is no white space here", "\u200B263A", "\u200b263a"],
    ["a code already in key form", "263a_fe0f", "263a_fe0f"],
    ["no fe0f added to a text that had none", "2764", "2764"],
    ["the full lower-case mapping", "\u0130", "i\u0307"],
    ["the empty text", "", ""],
    ["nothing but white space", " \u2028 ", ""],
  ])("normalises %s", (_, code, expected) => {
    expect(normalizeEmojiCode(code)).toBe(expected);
  });

  it("gives the empty text for nothing", () => {
    expect(normalizeEmojiCode()).toBe("");
    expect(normalizeEmojiCode(undefined)).toBe("");
    expect(normalizeEmojiCode(null)).toBe("");
  });
});

describe("validateAnimatedEmojiData", () => {
  // [why, the parsed file, the validated members as [key, entries] pairs, or undefined for nothing]
  const cases: [string, unknown, [string, AnimatedEmojiEntry[]][] | undefined][] = [
    ["a list at the top level", [GRINNING], undefined],
    ["null", null, undefined],
    ["a number", 609, undefined],
    ["a string", "{}", undefined],
    ["a boolean", true, undefined],
    ["an empty object", {}, undefined],
    ["members that are all objects", { smileys_emotion: { a: GRINNING } }, undefined],
    ["members whose elements are all unusable", { a: [null, 1, "x", []], b: [] }, undefined],
    ["the file's own shape, unchanged", { smileys_emotion: [GRINNING] }, [["smileys_emotion", [GRINNING]]]],
    [
      "elements whose codepoint is a number, blank, empty or missing, and elements that are no objects",
      {
        a: [
          { ...GRINNING, codepoint: 1 },
          { ...GRINNING, codepoint: " \u3000\t" },
          { ...GRINNING, codepoint: "" },
          { ...GRINNING, codepoint: undefined },
          { ...GRINNING, codepoint: null },
          "1f600",
          null,
          ["1f600"],
          { codepoint: "1f603" },
        ],
      },
      [["a", [entry({ codepoint: "1f603" })]]],
    ],
    [
      "a member whose elements are all dropped, which disappears while the others stay",
      { gone: [{ codepoint: 5 }], kept: [{ codepoint: "263a" }] },
      [["kept", [entry({ codepoint: "263a" })]]],
    ],
    [
      "a codepoint with spaces around it, normalised",
      { a: [{ codepoint: " 1F600-FE0F " }] },
      [["a", [entry({ codepoint: "1f600_fe0f" })]]],
    ],
    [
      "absent, null, false, 0 and empty fields as the empty text",
      {
        a: [
          { codepoint: "x" },
          { unicode: null, hexcode: false, label: 0, codepoint: "y" },
          { unicode: "", hexcode: "", label: "", codepoint: "z" },
        ],
      },
      [["a", [entry({ codepoint: "x" }), entry({ codepoint: "y" }), entry({ codepoint: "z" })]]],
    ],
    [
      "fields that are not strings: a number or true as its text, an object or a list as empty",
      { a: [{ unicode: 12, hexcode: true, label: { zh: "嘿嘿" }, codepoint: "x" }, { label: ["嘿"], codepoint: "y" }] },
      [["a", [entry({ unicode: "12", hexcode: "true", codepoint: "x" }), entry({ codepoint: "y" })]]],
    ],
    [
      "tags: empty ones and those without text removed, numbers as text, anything but a list as none",
      {
        a: [
          { codepoint: "x", tags: ["笑脸", "", null, 0, false, 7, true, {}, ["脸"], "脸"] },
          { codepoint: "y", tags: "笑脸" },
          { codepoint: "z", tags: { 0: "笑脸" } },
        ],
      },
      [["a", [entry({ codepoint: "x", tags: ["笑脸", "7", "true", "脸"] }), entry({ codepoint: "y" }), entry({ codepoint: "z" })]]],
    ],
    [
      "every other field dropped",
      { a: [{ ...GRINNING, emoji: "😀", group: 0, skins: [] }] },
      [["a", [GRINNING]]],
    ],
    [
      "members of any name, in file order, a member that is no list skipped",
      { zeta: [{ codepoint: "1" }], flags: "1f3f3", alpha: [{ codepoint: "2" }] },
      [
        ["zeta", [entry({ codepoint: "1" })]],
        ["alpha", [entry({ codepoint: "2" })]],
      ],
    ],
    [
      'a member called "__proto__", kept as a key',
      JSON.parse('{"__proto__":[{"codepoint":"1f600"}]}'),
      [["__proto__", [entry({ codepoint: "1f600" })]]],
    ],
  ];

  it.each(cases)("handles %s", (_, value, expected) => {
    const data = validateAnimatedEmojiData(value);
    if (expected === undefined) {
      expect(data).toBeUndefined();
      return;
    }
    expect(data && [...data]).toEqual(expected);
    for (const entries of data!.values()) {
      for (const e of entries) expect(Object.keys(e)).toEqual(["unicode", "hexcode", "codepoint", "label", "tags"]);
    }
  });
});

describe("buildAnimatedEmojiIndex", () => {
  const data = (members: Record<string, AnimatedEmojiEntry[]>): AnimatedEmojiData => new Map(Object.entries(members));

  it("indexes each entry under its codepoint and, where it differs, its hex code", () => {
    const smiling = entry({ hexcode: "263A", codepoint: "263a_fe0f" });
    const grinning = entry({ hexcode: "1F600", codepoint: "1f600" });
    const index = buildAnimatedEmojiIndex(data({ a: [smiling, grinning] }));
    expect([...index]).toEqual([
      ["263a_fe0f", smiling],
      ["263a", smiling],
      ["1f600", grinning],
    ]);
  });

  it("leaves a taken key with the first entry in file order; the later one may still claim its hex code", () => {
    const first = entry({ hexcode: "1F600", codepoint: "shared" });
    const second = entry({ hexcode: "1F603", codepoint: "shared" });
    const third = entry({ hexcode: "1F600", codepoint: "other" });
    const index = buildAnimatedEmojiIndex(data({ one: [first], two: [second, third] }));
    expect(index.get("shared")).toBe(first);
    expect(index.get("1f603")).toBe(second);
    expect(index.get("1f600")).toBe(first);
    expect(index.get("other")).toBe(third);
    expect(index.size).toBe(4);
  });

  it("indexes an entry without a hex code under its codepoint only, and normalises both keys", () => {
    const bare = entry({ codepoint: "1f600" });
    const raw = entry({ hexcode: " 1F62E-200D-1F4A8 ", codepoint: "X-Y" });
    expect([...buildAnimatedEmojiIndex(data({ a: [bare, raw] }))]).toEqual([
      ["1f600", bare],
      ["x_y", raw],
      ["1f62e_200d_1f4a8", raw],
    ]);
  });

  it("answers an empty index for nothing", () => {
    expect(buildAnimatedEmojiIndex().size).toBe(0);
    expect(buildAnimatedEmojiIndex(null).size).toBe(0);
  });
});

describe("loadAnimatedEmojiData", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  function answer(body: string, status = 200) {
    const fetch = vi.fn(async () => new Response(body, { status }));
    vi.stubGlobal("fetch", fetch);
    return fetch;
  }

  it("asks the page's own origin for the file with only an Accept header, afresh on every call", async () => {
    const fetch = answer(JSON.stringify({ smileys_emotion: [GRINNING] }));
    await expect(loadAnimatedEmojiData()).resolves.toEqual(new Map([["smileys_emotion", [GRINNING]]]));
    await loadAnimatedEmojiData();
    expect(fetch).toHaveBeenCalledTimes(2);
    expect(fetch).toHaveBeenNthCalledWith(1, ANIMATED_EMOJI_DATA_PATH, { headers: { Accept: "application/json" } });
    expect(ANIMATED_EMOJI_DATA_PATH).toBe("/data/animatedEmojiData.json");
  });

  it.each([
    ["a 404, whose body is never parsed", "not json", 404, "animated_emoji_http_404"],
    ["a 500", "{}", 500, "animated_emoji_http_500"],
    ["a redirect status that reached the page", "{}", 300, "animated_emoji_http_300"],
    ["a file whose top level is a list", "[]", 200, "invalid_animated_emoji_data"],
    ["a file that is null", "null", 200, "invalid_animated_emoji_data"],
    ["a file that is a number", "609", 200, "invalid_animated_emoji_data"],
    ["an empty object", "{}", 200, "invalid_animated_emoji_data"],
    ["a file whose members are all objects", '{"a":{"codepoint":"1f600"}}', 200, "invalid_animated_emoji_data"],
    ["a file with no usable entry", '{"a":[{"codepoint":" "}],"b":[]}', 200, "invalid_animated_emoji_data"],
  ])("fails on %s with its code", async (_, body, status, message) => {
    answer(body, status);
    await expect(loadAnimatedEmojiData()).rejects.toThrow(new Error(message));
  });

  it("fails with the parser's own error for a body that is not JSON", async () => {
    answer("{smileys_emotion:");
    await expect(loadAnimatedEmojiData()).rejects.toThrow(SyntaxError);
  });

  it("fails with the network's own error when no answer comes", async () => {
    const offline = new TypeError("Load failed");
    vi.stubGlobal("fetch", vi.fn(async () => Promise.reject(offline)));
    await expect(loadAnimatedEmojiData()).rejects.toBe(offline);
  });
});
