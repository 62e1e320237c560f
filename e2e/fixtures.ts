import { test as base, expect, type Page } from "@playwright/test";
import { installFakeHost, type FakeHostOptions, type HostArgs } from "../ui/testing/fake-host";
import { recordToasts, toastsShown } from "./browsing-helpers";

export { expect };

// Waits until the latest toast the page showed reads `text`. The toasts are recorded inside the page
// (every test of this file's `test` records them), so a toast that came and went between two polls
// still counts, and no retrying `expect` waits on a missing element, which is costly on this page.
export async function expectLastToast(page: Page, text: string): Promise<void> {
  await expect.poll(async () => (await toastsShown(page)).at(-1)).toBe(text);
}

// The host faked at its seam in the browser: the unit tests' fake (ui/testing/fake-host.ts), handed
// to the page as an init script so it is in place before the page's own script runs, and again
// after every reload (with its state fresh). Without `install` the page runs as without a host.
export class HostFake {
  constructor(private readonly page: Page) {}

  async install(options: FakeHostOptions = {}): Promise<void> {
    await this.page.addInitScript(installFakeHost, options);
  }

  // The arguments of the calls to a facility ("download") or a command, in order.
  argsOf(target: string): Promise<HostArgs[]> {
    return this.page.evaluate((t) => window.__PICTORIUM_FAKE_HOST__!.argsOf(t), target);
  }

  setClipboard(text: string | null): Promise<void> {
    return this.page.evaluate((value) => {
      window.__PICTORIUM_FAKE_HOST__!.clipboard = value;
    }, text);
  }

  // Answers the held call at `index` (in the order the calls came) as the host would now.
  answer(index: number): Promise<void> {
    return this.page.evaluate((i) => window.__PICTORIUM_FAKE_HOST__!.pending[i]!.answer(), index);
  }

  // Answers the held store read of `key` once the page has sent it (the store's `get` is held).
  async answerRead(key: string): Promise<void> {
    const indexOfRead = () =>
      this.page.evaluate(
        (k) => window.__PICTORIUM_FAKE_HOST__!.pending.findIndex(({ command, args }) => command === "plugin:store|get" && args.key === k),
        key,
      );
    await expect.poll(indexOfRead).toBeGreaterThanOrEqual(0);
    await this.answer(await indexOfRead());
  }

  // The store file as the last save wrote it; null before any save.
  savedStore(): Promise<Record<string, unknown> | null> {
    return this.page.evaluate(() => window.__PICTORIUM_FAKE_HOST__!.saved);
  }

  // Fails the held call at `index` with the host's error text.
  fail(index: number, text: string): Promise<void> {
    return this.page.evaluate(([i, t]) => window.__PICTORIUM_FAKE_HOST__!.pending[i as number]!.fail(t as string), [index, text]);
  }
}

export const test = base.extend<{ host: HostFake }>({
  page: async ({ page }, use) => {
    await recordToasts(page);
    await use(page);
  },
  host: async ({ page }, use) => {
    await use(new HostFake(page));
  },
});
