import { readFileSync, readdirSync } from "node:fs";
import { join, relative, resolve, sep } from "node:path";
import { describe, expect, it } from "vitest";

// The page's module folders, each importing only from those before it (ui/README.md); testing/
// holds helpers for their tests only.
const FOLDER_ORDER = ["shared", "catalogue", "services", "preferences", "pages", "browsing"];

const uiDir = import.meta.dirname;
const IMPORT_FROM = /(?:\bfrom\s+|\bimport\s*\(\s*|\bimport\s+)["'](\.{1,2}\/[^"']*)["']/g;

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

function folderOf(path: string): string | undefined {
  const [first, ...rest] = relative(uiDir, path).split(sep);
  return rest.length > 0 ? first : undefined;
}

describe("the page's module folders", () => {
  it("import only from themselves and the folders before them", () => {
    const wrong: string[] = [];
    for (const folder of FOLDER_ORDER) {
      for (const file of sourceFiles(join(uiDir, folder))) {
        for (const [, specifier] of readFileSync(file, "utf8").matchAll(IMPORT_FROM)) {
          const target = folderOf(resolve(file, "..", specifier!));
          if (target === undefined || !FOLDER_ORDER.includes(target)) continue;
          if (FOLDER_ORDER.indexOf(target) > FOLDER_ORDER.indexOf(folder)) {
            wrong.push(`${relative(uiDir, file)} imports ${specifier}`);
          }
        }
      }
    }
    expect(wrong).toEqual([]);
  });

  it("never import the code that builds the page", () => {
    // Tests may (the dataset rules are their reference), and so may the declarations of the build's
    // virtual modules, which name the plugin that serves them.
    const wrong: string[] = [];
    for (const file of sourceFiles(uiDir)) {
      if (/\.(test|fixtures)\.tsx?$|\.d\.ts$/.test(file)) continue;
      for (const [, specifier] of readFileSync(file, "utf8").matchAll(IMPORT_FROM)) {
        if (relative(uiDir, resolve(file, "..", specifier!)).startsWith("..")) wrong.push(`${relative(uiDir, file)} imports ${specifier}`);
      }
    }
    expect(wrong).toEqual([]);
  });

  it("leave the shared test helpers in testing/ to the tests", () => {
    const wrong: string[] = [];
    for (const folder of FOLDER_ORDER) {
      for (const file of sourceFiles(join(uiDir, folder))) {
        if (/\.(test|fixtures)\.tsx?$/.test(file)) continue;
        for (const [, specifier] of readFileSync(file, "utf8").matchAll(IMPORT_FROM)) {
          if (folderOf(resolve(file, "..", specifier!)) === "testing") wrong.push(`${relative(uiDir, file)} imports ${specifier}`);
        }
      }
    }
    expect(wrong).toEqual([]);
  });
});
