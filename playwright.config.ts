import { defineConfig } from "@playwright/test";

const port = Number(process.env.E2E_PORT ?? 4317);

// Debian's Chromium, never a downloaded browser; background networking off because this machine
// has no network beyond loopback.
export default defineConfig({
  testDir: "e2e",
  testMatch: "**/*.e2e.ts",
  timeout: 30_000,
  fullyParallel: true,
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
    command: `npx vite preview --host 127.0.0.1 --port ${port} --strictPort`,
    env: process.env.PICTORIUM_DIST_DIR ? { PICTORIUM_DIST_DIR: process.env.PICTORIUM_DIST_DIR } : {},
    url: `http://127.0.0.1:${port}/`,
    reuseExistingServer: false,
    timeout: 30_000,
  },
});
