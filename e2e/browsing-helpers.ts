import type { Page } from "@playwright/test";

// What the browse list held when its first grid was committed, recorded inside the page before
// any effect of the root view could render more.
export interface FirstCommit {
  sections: string[];
  grids: string[];
  placeholders: string[];
}

declare global {
  interface Window {
    __firstCommit?: FirstCommit;
  }
}

export async function recordFirstCommit(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const observer = new MutationObserver(() => {
      if (window.__firstCommit || !document.querySelector(".emoji-grid")) return;
      const ids = (selector: string, attribute: string) =>
        [...document.querySelectorAll(selector)].map((element) => element.getAttribute(attribute) ?? "");
      window.__firstCommit = {
        sections: ids(".emoji-category-section", "data-group-id"),
        grids: [...document.querySelectorAll(".emoji-grid")].map(
          (grid) => grid.closest(".emoji-category-section")?.getAttribute("data-group-id") ?? "",
        ),
        placeholders: ids(".emoji-grid-placeholder", "data-placeholder-group"),
      };
      observer.disconnect();
    });
    observer.observe(document, { childList: true, subtree: true });
  });
}

export const railButton = (page: Page, label: string) => page.locator(".category-rail button", { hasText: label });
export const section = (page: Page, id: string) => page.locator(`.emoji-category-section[data-group-id="${id}"]`);
