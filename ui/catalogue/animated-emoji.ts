import { trimWhiteSpace } from "./normalize";

/**
 * The key form of an emoji code in the animated-emoji index and the animated images' addresses:
 * trimmed (the page's white-space set), lower-cased (Unicode default full mapping), every "-" made
 * "_". Nothing else changes: inner spaces stay, and "fe0f" is neither added nor removed.
 */
export function normalizeEmojiCode(code: string | null | undefined): string {
  return trimWhiteSpace(code ?? "").toLowerCase().replaceAll("-", "_");
}
