export { emojiByHexcode, emojiCatalogue, emojiCategories, emojisInGroup } from "./catalogue";
export { isBlank, normalizeSearchText, trimWhiteSpace } from "./normalize";
export { searchEmojis } from "./search";
export type { EmojiCategory, EmojiCategoryKey, EmojiRecord } from "./types";
