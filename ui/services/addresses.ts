import { normalizeEmojiCode } from "../catalogue/animated-emoji";
import { ANIMATED_GIF_BASE_URL, GIF_RESOURCE_BASE_URL, PREVIEW_IMAGE_BASE_URL } from "./config";

// The remote images' addresses and the names GIFs are saved under. Hex codes are lower-cased and
// keep their "-" separators. None of these fails.

/** platform: a preview row's key ("apple", "google", "x", "facebook", "microsoft", "samsung", "whatsapp"). */
export function platformPreviewUrl(platform: string, hexcode: string): string {
  return `${PREVIEW_IMAGE_BASE_URL}/emoji-images/${platform}/${hexcode.toLowerCase()}.webp`;
}

/** query is appended as given: it makes the image host deliver a GIF although the path names a PNG. */
export function gifResourceUrl(source: string, hexcode: string, query: string): string {
  return `${GIF_RESOURCE_BASE_URL}/images/emoji/${source}/${hexcode.toLowerCase()}.png?${query}`;
}

/** The animated image of an animated-emoji entry, or "" when its `codepoint` is blank. */
export function animatedEmojiGifUrl(entry: { readonly codepoint: string }): string {
  const code = normalizeEmojiCode(entry.codepoint);
  return code === "" ? "" : `${ANIMATED_GIF_BASE_URL}/s/e/notoemoji/latest/${code}/512.gif`;
}

/** code: a hex code or an animated entry's `codepoint`; suffix: "android", "apple" or "dynamic". */
export function downloadFileName(code: string, suffix: string): string {
  return `emoji-${code.toLowerCase()}-${suffix}.gif`;
}
