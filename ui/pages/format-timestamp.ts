// A history item's time as the page shows it: the local date and time in the web view's "zh-CN"
// formatting, minutes precise ("2025/01/05 14:03").

export const NO_TIMESTAMP = "暂无";

// Built once, on first use: a formatter is costly to create (the engine loads the locale's date
// patterns, 7-11 ms in the web view) and the history shows up to 50 times, while the page's
// first screen shows none.
let timestampFormat: Intl.DateTimeFormat | undefined;

function timestampFormatter(): Intl.DateTimeFormat {
  timestampFormat ??= new Intl.DateTimeFormat("zh-CN", {
    year: "numeric",
    month: "2-digit",
    day: "2-digit",
    hour: "2-digit",
    minute: "2-digit",
  });
  return timestampFormat;
}

/** "暂无" for an absent or zero time, and for one no date can hold (the formatter would throw). */
export function formatTimestamp(milliseconds?: number): string {
  if (!milliseconds) return NO_TIMESTAMP;
  const date = new Date(milliseconds);
  if (Number.isNaN(date.getTime())) return NO_TIMESTAMP;
  return timestampFormatter().format(date);
}
