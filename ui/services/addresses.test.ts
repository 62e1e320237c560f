import { describe, expect, it } from "vitest";
import { animatedEmojiGifUrl, downloadFileName, gifResourceUrl, platformPreviewUrl } from "./addresses";
import { ANIMATED_GIF_BASE_URL, GIF_RESOURCE_BASE_URL, PREVIEW_IMAGE_BASE_URL } from "./config";

describe("platformPreviewUrl", () => {
  it.each([
    ["apple", "1F44D", "/emoji-images/apple/1f44d.webp", "👍 on apple"],
    ["apple", "1F469-200D-1F4BB", "/emoji-images/apple/1f469-200d-1f4bb.webp", "👩‍💻 keeps its - separators"],
    ["whatsapp", "00A9", "/emoji-images/whatsapp/00a9.webp", "letters lower-cased"],
    ["x", "1f600", "/emoji-images/x/1f600.webp", "a lower-case code unchanged"],
  ])("%s %s gives %s (%s)", (platform, hexcode, path) => {
    expect(platformPreviewUrl(platform, hexcode)).toBe(PREVIEW_IMAGE_BASE_URL + path);
  });
});

describe("gifResourceUrl", () => {
  it.each([
    ["noto", "1F44D", "imageMogr2/thumbnail/160x/format/gif", "/images/emoji/noto/1f44d.png?imageMogr2/thumbnail/160x/format/gif"],
    ["apple", "1F44D", "imageMogr2/format/gif", "/images/emoji/apple/1f44d.png?imageMogr2/format/gif"],
    ["apple", "1F469-200D-1F4BB", "imageMogr2/format/gif", "/images/emoji/apple/1f469-200d-1f4bb.png?imageMogr2/format/gif"],
    ["noto", "1F600", "a b&c=d", "/images/emoji/noto/1f600.png?a b&c=d"],
  ])("%s %s with %s gives %s", (source, hexcode, query, pathAndQuery) => {
    expect(gifResourceUrl(source, hexcode, query)).toBe(GIF_RESOURCE_BASE_URL + pathAndQuery);
  });
});

describe("animatedEmojiGifUrl", () => {
  it.each([
    ["1f600", "/s/e/notoemoji/latest/1f600/512.gif", "😀"],
    ["263a_fe0f", "/s/e/notoemoji/latest/263a_fe0f/512.gif", "a code that carries fe0f keeps it"],
    ["1F62E-200D-1F4A8", "/s/e/notoemoji/latest/1f62e_200d_1f4a8/512.gif", "normalised: lower case, - made _"],
    [" 1f600\u3000", "/s/e/notoemoji/latest/1f600/512.gif", "white space around it trimmed"],
  ])("codepoint %j gives %s (%s)", (codepoint, path) => {
    expect(animatedEmojiGifUrl({ codepoint })).toBe(ANIMATED_GIF_BASE_URL + path);
  });

  it.each(["", "   ", "\t\u00a0\ufeff"])("gives no address for the blank codepoint %j", (codepoint) => {
    expect(animatedEmojiGifUrl({ codepoint })).toBe("");
  });
});

describe("downloadFileName", () => {
  it.each([
    ["1F44D", "android", "emoji-1f44d-android.gif", "👍's noto GIF"],
    ["1F44D", "apple", "emoji-1f44d-apple.gif", "👍's apple GIF"],
    ["1f600", "dynamic", "emoji-1f600-dynamic.gif", "the animated 😀"],
    ["1F469-200D-1F4BB", "android", "emoji-1f469-200d-1f4bb-android.gif", "a sequence keeps its - separators"],
    ["263a_fe0f", "dynamic", "emoji-263a_fe0f-dynamic.gif", "an animated code keeps its _ separators"],
  ])("%s with %s is named %s (%s)", (code, suffix, name) => {
    expect(downloadFileName(code, suffix)).toBe(name);
  });
});
