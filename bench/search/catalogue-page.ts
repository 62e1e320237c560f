// Shaped like the page: the datasets and the catalogue in one chunk, built as the module loads.
export { emojiCatalogue, searchEmojis } from "../../ui/catalogue/index";
