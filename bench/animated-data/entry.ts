// The animated-emoji loader and index as the page bundles them, for the benchmark's page and process.
export {
  buildAnimatedEmojiIndex,
  loadAnimatedEmojiData,
  normalizeEmojiCode,
  validateAnimatedEmojiData,
} from "../../ui/catalogue/animated-emoji";
