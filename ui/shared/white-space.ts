// The page's own white-space set. It is deliberately not the engine's \s nor Unicode's White_Space:
// U+0085, U+180E and U+200B..U+200D are ordinary characters, so a zero-width joiner inside an emoji
// survives trimming and search normalisation. As the body of a regular expression's character class.
export const WHITE_SPACE = "\\t-\\r \\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000\\uFEFF";

const EDGE_WHITE_SPACE = new RegExp(`^[${WHITE_SPACE}]+|[${WHITE_SPACE}]+$`, "g");

/** Removes leading and trailing white space of the page's set; nothing else changes. */
export function trimWhiteSpace(text: string): string {
  return text.replace(EDGE_WHITE_SPACE, "");
}

/** True when the text is empty or holds nothing but white space of the page's set. */
export function isBlank(text: string): boolean {
  return trimWhiteSpace(text) === "";
}
