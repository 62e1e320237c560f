// Toast texts shown by more than one part of the page.

/** A copy to the clipboard failed, in the browsing window and on the optimizer page alike. */
export const COPY_FAILED_TOAST = "复制失败，请手动复制";
