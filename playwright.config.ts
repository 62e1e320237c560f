import { execFileSync } from "node:child_process";
import { defineConfig } from "@playwright/test";

// The page is served on E2E_PORT, or else on a loopback port that is free now, so that runs in
// several checkouts at once never meet on one port. This file is evaluated again in every worker:
// the main process picks the port once and the workers, forked after it, inherit it through the
// environment. The check runs in a child because the config is evaluated synchronously.
if (!process.env.E2E_PORT) {
  const pickPort =
    "const server = require('node:net').createServer();" +
    "server.listen(0, '127.0.0.1', () => { process.stdout.write(String(server.address().port)); server.close(); });";
  process.env.E2E_PORT = execFileSync(process.execPath, ["-e", pickPort], { encoding: "utf8" }).trim();
}
const port = Number(process.env.E2E_PORT);

// Debian's Chromium, never a downloaded browser; background networking off because this machine
// has no network beyond loopback. The time limits leave room for a machine busy with other builds:
// they bound waits for states the tests need and cost nothing when the state comes at once.
export default defineConfig({
  testDir: "e2e",
  testMatch: "**/*.e2e.ts",
  timeout: 60_000,
  expect: { timeout: 15_000 },
  fullyParallel: true,
  // In CI a stray test.only fails the run rather than silently skipping every other test, and a
  // failed test is run again up to twice; a pass on a retry is still reported as flaky, a bug to fix.
  forbidOnly: !!process.env.CI,
  retries: process.env.CI ? 2 : 0,
  workers: 4,
  reporter: [["list"]],
  outputDir: "test-results",
  use: {
    baseURL: `http://127.0.0.1:${port}`,
    viewport: { width: 1120, height: 760 },
    launchOptions: {
      executablePath: "/usr/bin/chromium",
      args: [
        "--no-sandbox",
        "--disable-gpu",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--no-first-run",
      ],
    },
  },
  webServer: {
    // --strictPort: a port taken between the pick and the bind fails the run rather than serving
    // the page somewhere the tests do not look.
    command: `npx vite preview --host 127.0.0.1 --port ${port} --strictPort`,
    env: process.env.PICTORIUM_DIST_DIR ? { PICTORIUM_DIST_DIR: process.env.PICTORIUM_DIST_DIR } : {},
    url: `http://127.0.0.1:${port}/`,
    reuseExistingServer: false,
    timeout: 120_000,
  },
});
