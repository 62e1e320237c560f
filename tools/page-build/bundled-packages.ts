import { readFileSync, readdirSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { isAbsolute, join, relative, resolve, sep } from "node:path";
import type { Plugin } from "vite";

// Build-time only. Records which installed npm packages end up in the built page, with the licence
// each declares and its licence files' text, so that the Debian package can carry their notices
// (packaging/debian-copyright.mjs). Taken from the bundle itself: every module of its graph and
// the source of every asset. A module that a plugin makes up from files it reads (a virtual module)
// names those files in its `meta[BUNDLED_SOURCES]`; one that names none and is no package's fails
// the build, as does a bundled package without a licence or a licence file.

/**
 * Where the record of a page built into `distDir` lies: beside that folder, not in it, since the
 * host embeds every file of the page's folder (dist/ gives dist-bundled-packages.json).
 * packaging/CMakeLists.txt names it the same way.
 */
export function bundledPackagesRecordOf(distDir: string): string {
  return `${resolve(distDir)}-bundled-packages.json`;
}

/** The key of a virtual module's meta that lists the files its code is made from: `{ files: string[] }`. */
export const BUNDLED_SOURCES = "bundled-sources";

export interface BundledPackage {
  readonly name: string;
  readonly version: string;
  /** The package.json licence, an SPDX expression. */
  readonly license: string;
  /** The package's folder, relative to the project's root. */
  readonly path: string;
  /** Its licence files (LICENSE, COPYING, ...) by name, with their text. */
  readonly licenseFiles: readonly { readonly name: string; readonly text: string }[];
}

export interface BundledPackagesRecord {
  readonly packages: readonly BundledPackage[];
}

const LICENSE_FILE = /^(licen[cs]e|copying)([-.][\w.-]*)?$/i;

/** The folder of the installed package that holds `file` (under its last node_modules), or null. */
function packageFolderOf(file: string): string | null {
  const parts = resolve(file).split(sep);
  const at = parts.lastIndexOf("node_modules");
  if (at < 0 || at + 1 >= parts.length - 1) return null;
  const end = parts[at + 1]!.startsWith("@") ? at + 3 : at + 2;
  return end <= parts.length ? parts.slice(0, end).join(sep) : null;
}

function readPackage(folder: string, root: string): BundledPackage {
  const manifest = JSON.parse(readFileSync(join(folder, "package.json"), "utf8")) as {
    name?: string;
    version?: string;
    license?: unknown;
  };
  const where = relative(root, folder);
  if (!manifest.name || !manifest.version) throw new Error(`${where}/package.json names no package and version`);
  if (typeof manifest.license !== "string" || !manifest.license.trim()) {
    throw new Error(`${manifest.name} is in the page but declares no licence`);
  }
  const licenseFiles = readdirSync(folder, { withFileTypes: true })
    .filter((entry) => entry.isFile() && LICENSE_FILE.test(entry.name))
    .map((entry) => entry.name)
    .sort()
    .map((name) => ({ name, text: readFileSync(join(folder, name), "utf8") }));
  if (licenseFiles.length === 0) throw new Error(`${manifest.name} is in the page but ships no licence file`);
  return { name: manifest.name, version: manifest.version, license: manifest.license.trim(), path: where, licenseFiles };
}

// "\0name/..." or "\0@scope/name/...": the package a bundler's own virtual module comes from (the
// bundler's runtime helpers), found from the project or else from the build tooling.
function packageOfVirtualId(id: string, root: string): string | null {
  const parts = id.slice(1).split("/");
  const name = parts[0]!.startsWith("@") ? parts.slice(0, 2).join("/") : parts[0]!;
  for (const from of [join(root, "package.json"), import.meta.url]) {
    try {
      return packageFolderOf(createRequire(from).resolve(name));
    } catch {
      // Not installed there.
    }
  }
  return null;
}

/**
 * Vite plugin: writes the record of the packages bundled from `root`'s node_modules beside the
 * build's output folder (`bundledPackagesRecordOf`), only when it changed.
 */
export function recordBundledPackages(root: string): Plugin {
  let recordFile = "";
  return {
    name: "record-bundled-packages",
    apply: "build",
    configResolved(config) {
      recordFile = bundledPackagesRecordOf(resolve(config.root, config.build.outDir));
    },
    generateBundle(_options, bundle) {
      const folders = new Set<string>();
      const addFile = (file: string) => {
        const folder = packageFolderOf(isAbsolute(file) ? file : join(root, file));
        if (folder) folders.add(folder);
      };
      // Every module of the graph, not only those left in a chunk: a module whose code the bundler
      // inlined elsewhere (a constant) leaves no module of its own, yet its work is in the page.
      const moduleIds = new Set(this.getModuleIds());
      for (const output of Object.values(bundle)) {
        if (output.type === "asset") {
          for (const file of output.originalFileNames) addFile(file);
        } else {
          for (const id of output.moduleIds) moduleIds.add(id);
        }
      }
      for (const id of moduleIds) {
        if (!id.startsWith("\0")) {
          addFile(id.replace(/[?#].*$/, ""));
          continue;
        }
        const declared = (this.getModuleInfo(id)?.meta?.[BUNDLED_SOURCES] as { files?: unknown } | undefined)?.files;
        if (Array.isArray(declared)) {
          for (const file of declared) addFile(String(file));
          continue;
        }
        const folder = packageOfVirtualId(id, root);
        if (!folder) {
          this.error(`cannot tell where the module ${JSON.stringify(id)} comes from: name its files in meta["${BUNDLED_SOURCES}"]`);
        }
        folders.add(folder);
      }
      let packages: BundledPackage[];
      try {
        packages = [...folders].map((folder) => readPackage(folder, root));
      } catch (error) {
        this.error((error as Error).message);
      }
      packages.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
      const text = `${JSON.stringify({ packages } satisfies BundledPackagesRecord, null, 2)}\n`;
      let before: string | null = null;
      try {
        before = readFileSync(recordFile, "utf8");
      } catch {
        // Not written yet.
      }
      if (before !== text) writeFileSync(recordFile, text);
    },
  };
}
