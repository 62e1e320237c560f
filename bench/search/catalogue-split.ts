// The datasets in this chunk, the catalogue in a chunk of its own, so loading the second one
// times the catalogue build alone, once the data is parsed.
import english from "emojibase-data/en/compact.json";
import shortcodes from "emojibase-data/en/shortcodes/emojibase.json";
import groupNames from "emojibase-data/meta/groups.json";
import chinese from "emojibase-data/zh/compact.json";

export const tables = { english, chinese, groupNames, shortcodes };
export const loadCatalogue = () => import("../../ui/catalogue/index");
