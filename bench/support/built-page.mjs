// What the page benchmarks share: a build of the page into a folder of the benchmark's own, a
// loopback server for it, the browser that loads it, and the median of a set of samples.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join } from "node:path";
import { chromium } from "@playwright/test";

// Builds the page from `repo` into `out` (PICTORIUM_DIST_DIR), so that two benchmarks, or two
// people measuring at once, never overwrite each other's build or the app's dist/.
export function buildPage(repo, out) {
  execFileSync("npx", ["vite", "build", "--logLevel", "error"], {
    cwd: repo,
    env: { ...process.env, PICTORIUM_DIST_DIR: out },
    stdio: ["ignore", "ignore", "inherit"],
  });
}

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".json": "application/json" };

// Serves the built page in `out` on a free loopback port ("/" is index.html); answers the server.
export function servePage(out) {
  const server = createServer((request, response) => {
    const path = new URL(request.url, "http://x").pathname;
    const file = join(out, path === "/" ? "index.html" : path);
    if (!file.startsWith(out)) {
      response.writeHead(403).end();
      return;
    }
    let body;
    try {
      body = readFileSync(file);
    } catch {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" }).end(body);
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done(server)));
}

// Debian's Chromium, headless, without the background network and component updates that would
// land in the measurements.
export function launchChromium() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update"],
  });
}

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}
