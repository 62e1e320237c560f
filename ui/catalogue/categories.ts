import type { EmojiCategoryKey } from "./types";

export interface CategoryDefinition {
  readonly key: EmojiCategoryKey;
  readonly label: string;
  readonly icon: string;
}

/** The nine browse categories in display order; each takes its group number from the dataset. */
export const CATEGORY_DEFINITIONS: readonly CategoryDefinition[] = [
  { key: "smileys-emotion", label: "笑脸", icon: "\u{1F600}" },
  { key: "people-body", label: "人物", icon: "\u{1F44B}" },
  { key: "animals-nature", label: "自然", icon: "\u{1F33F}" },
  { key: "food-drink", label: "食物", icon: "\u{1F34E}" },
  { key: "travel-places", label: "旅行", icon: "\u2708\uFE0F" },
  { key: "activities", label: "活动", icon: "\u26BD" },
  { key: "objects", label: "物品", icon: "\u{1F4A1}" },
  { key: "symbols", label: "符号", icon: "\u2764\uFE0F" },
  { key: "flags", label: "旗帜", icon: "\u{1F3F3}\uFE0F" },
];
