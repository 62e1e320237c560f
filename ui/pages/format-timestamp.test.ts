import { describe, expect, it } from "vitest";
import { formatTimestamp } from "./format-timestamp";

describe("formatTimestamp", () => {
  it.each([
    ["14:03 local time on 5 January 2025", new Date(2025, 0, 5, 14, 3, 59).getTime(), "2025/01/05 14:03"],
    ["a time just after midnight, two-digit hours", new Date(2024, 11, 31, 0, 7).getTime(), "2024/12/31 00:07"],
    ["a time before 1970", new Date(1969, 6, 20, 20, 17).getTime(), "1969/07/20 20:17"],
    ["an absent time", undefined, "暂无"],
    ["0", 0, "暂无"],
    ["NaN", Number.NaN, "暂无"],
    ["a time beyond what a date holds", 8.64e15 + 1, "暂无"],
    ["infinity", Number.POSITIVE_INFINITY, "暂无"],
  ])("shows %s", (_, milliseconds, want) => {
    expect(formatTimestamp(milliseconds)).toBe(want);
  });
});
