export { buildAnimatedEmojiIndex, loadAnimatedEmojiData, normalizeEmojiCode } from "./animated-emoji";
export { emojiByHexcode, emojiCatalogue, emojiCategories, emojisInGroup } from "./catalogue";
export { normalizeSearchText } from "./normalize";
export { buildSearchIndexWhenIdle, searchEmojis } from "./search";
export type {
  AnimatedEmojiData,
  AnimatedEmojiEntry,
  AnimatedEmojiIndex,
  EmojiCategory,
  EmojiCategoryKey,
  EmojiRecord,
} from "./types";
