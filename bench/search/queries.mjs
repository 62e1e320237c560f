// Thirty fixed queries: single letters, English words, Chinese words, shortcodes, hex codes, emoji.
export const QUERIES = [
  "a", "e", "s", "z",
  "grinning", "face", "cat", "heart", "flag", "hand", "smile", "thumbs up", "fire", "party",
  "猫", "笑", "爱心", "国旗", "手",
  ":grinning:", ":+1:", "thumbsup", ":heart_eyes:",
  "1f600", "1F44D", "2764",
  "\u{1F600}", "\u{1F44D}", "\u2764\uFE0F", "\u{1F1E8}\u{1F1F3}",
];
