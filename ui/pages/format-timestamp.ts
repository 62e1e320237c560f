// A history item's time as the page shows it: the local date and time in the web view's "zh-CN"
// formatting, minutes precise ("2025/01/05 14:03").

export const NO_TIMESTAMP = "暂无";

// Built once: a formatter is costly to create and the history shows up to 50 times.
const TIMESTAMP_FORMAT = new Intl.DateTimeFormat("zh-CN", {
  year: "numeric",
  month: "2-digit",
  day: "2-digit",
  hour: "2-digit",
  minute: "2-digit",
});

/** "暂无" for an absent or zero time, and for one no date can hold (the formatter would throw). */
export function formatTimestamp(milliseconds?: number): string {
  if (!milliseconds) return NO_TIMESTAMP;
  const date = new Date(milliseconds);
  if (Number.isNaN(date.getTime())) return NO_TIMESTAMP;
  return TIMESTAMP_FORMAT.format(date);
}
