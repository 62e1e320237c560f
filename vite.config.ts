import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";
import { recordBundledPackages } from "./tools/page-build/bundled-packages.ts";
import { compiledConfig } from "./tools/page-build/config-plugin.ts";
import { reduceEmojibaseData } from "./tools/page-build/dataset-reduction.ts";

const rootDir = fileURLToPath(new URL(".", import.meta.url));
const uiDir = fileURLToPath(new URL("./ui", import.meta.url));
// PICTORIUM_DIST_DIR lets a second build (a benchmark, a parallel checkout) write elsewhere.
const distDir = process.env.PICTORIUM_DIST_DIR ?? fileURLToPath(new URL("./dist", import.meta.url));

// The animated-emoji data file keeps its fixed name: the page asks for it by path at run time.
function copyAnimatedEmojiData(): Plugin {
  return {
    name: "copy-animated-emoji-data",
    apply: "build",
    generateBundle() {
      this.emitFile({
        type: "asset",
        fileName: "data/animatedEmojiData.json",
        source: readFileSync(`${uiDir}/data/animatedEmojiData.json`),
      });
    },
  };
}

export default defineConfig({
  root: uiDir,
  publicDir: false,
  base: "/",
  // The version and the service addresses come from config/, as for the host's build. The packages
  // the page bundles are recorded beside it, for the notices of the Debian package (packaging/).
  plugins: [
    copyAnimatedEmojiData(),
    reduceEmojibaseData(),
    compiledConfig(rootDir),
    recordBundledPackages(rootDir),
  ],
  build: {
    outDir: distDir,
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: false,
    target: "es2022",
    reportCompressedSize: false,
    // The page is one script module on purpose: the host serves it from memory, where splitting
    // only adds requests for code the first screen needs anyway. It is about 785 kB today; the
    // limit sits above that so that real growth still warns.
    chunkSizeWarningLimit: 1000,
    rolldownOptions: {
      // An all-ASCII script module lets the engine keep its source text, which it retains for the
      // page's lifetime, at one byte per character instead of two (the Chinese texts forced two).
      output: { charset: "ascii" },
      onwarn(warning, warn) {
        // lucide-react marks its modules "use client" for React server components; this page has
        // no server part, so dropping the directive changes nothing.
        if (warning.code === "MODULE_LEVEL_DIRECTIVE" && warning.message.includes('"use client"')) return;
        warn(warning);
      },
    },
  },
  test: {
    root: ".",
    include: ["ui/**/*.test.{ts,tsx}", "tools/**/*.test.ts"],
    environment: "jsdom",
    setupFiles: ["ui/test-setup.ts"],
    // The time limit only catches a hang: on a loaded machine the heavier files (every search pair,
    // the whole root view in jsdom) take several times their usual second or two.
    testTimeout: 60_000,
  },
});
