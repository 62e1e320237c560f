import { expect, test } from "./fixtures";

test("the built start page renders into its root element", async ({ page }) => {
  await page.goto("/");
  await expect(page).toHaveTitle("Pictorium");
  await expect(page.locator("#root")).not.toBeEmpty();
});
