// @vitest-environment node
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { build, type Plugin } from "vite";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { BUNDLED_SOURCES, bundledPackagesRecordOf, recordBundledPackages, type BundledPackagesRecord } from "./bundled-packages";

// A project of its own in a temporary folder, built by Vite with the plugin: what the record holds
// is what the bundle holds.

let root: string;

function write(path: string, text: string) {
  mkdirSync(dirname(join(root, path)), { recursive: true });
  writeFileSync(join(root, path), text);
}

function installPackage(name: string, files: Record<string, string>, license = "MIT") {
  write(`node_modules/${name}/package.json`, JSON.stringify({ name, version: "1.2.3", license, main: "index.js" }));
  for (const [file, text] of Object.entries(files)) write(`node_modules/${name}/${file}`, text);
}

// Serves "virtual:table" from data-lib's table, naming the file it read unless told not to.
function tablePlugin({ declare }: { declare: boolean }): Plugin {
  return {
    name: "table",
    resolveId: (id) => (id === "virtual:table" ? "\0virtual:table" : null),
    load(id) {
      if (id !== "\0virtual:table") return null;
      const file = join(root, "node_modules/data-lib/table.json");
      const code = `export default ${readFileSync(file, "utf8")};`;
      return declare ? { code, meta: { [BUNDLED_SOURCES]: { files: [file] } } } : code;
    },
  };
}

async function buildProject(plugins: Plugin[] = [tablePlugin({ declare: true })]): Promise<BundledPackagesRecord> {
  await build({
    root,
    configFile: false,
    logLevel: "silent",
    plugins: [...plugins, recordBundledPackages(root)],
    build: { outDir: "out", lib: { entry: join(root, "entry.js"), formats: ["es"], fileName: "entry" } },
  });
  return JSON.parse(readFileSync(bundledPackagesRecordOf(join(root, "out")), "utf8")) as BundledPackagesRecord;
}

beforeEach(() => {
  root = mkdtempSync(join(tmpdir(), "bundled-packages-"));
  installPackage("fake-lib", { "index.js": 'export const hello = () => "hello";', LICENSE: "Copyright (c) 2020 Fake\n\nMIT text\n" });
  installPackage("@scope/icons", { "index.js": 'export const icon = "*";', "LICENSE.md": "ISC text" }, "ISC");
  installPackage("data-lib", { "index.js": "export {};", "table.json": '{"a": 1}', COPYING: "data licence" }, "CC0-1.0");
  installPackage("unused-lib", { "index.js": "export const unused = 1;", LICENSE: "MIT text" });
  write(
    "entry.js",
    'import { hello } from "fake-lib";\nimport { icon } from "@scope/icons";\nimport table from "virtual:table";\n' +
      "export default [hello(), icon, table.a];\n",
  );
});

afterEach(() => rmSync(root, { recursive: true, force: true }));

describe("the record of the bundled packages", () => {
  it("names every package whose code or data the bundle holds, with its licence and licence files, beside the output folder", async () => {
    const record = await buildProject();
    expect(record.packages.map((p) => [p.name, p.version, p.license, p.path])).toEqual([
      ["@scope/icons", "1.2.3", "ISC", "node_modules/@scope/icons"],
      ["data-lib", "1.2.3", "CC0-1.0", "node_modules/data-lib"],
      ["fake-lib", "1.2.3", "MIT", "node_modules/fake-lib"],
    ]);
    expect(record.packages.map((p) => p.licenseFiles)).toEqual([
      [{ name: "LICENSE.md", text: "ISC text" }],
      [{ name: "COPYING", text: "data licence" }],
      [{ name: "LICENSE", text: "Copyright (c) 2020 Fake\n\nMIT text\n" }],
    ]);
  });

  it("names the bundler for the helpers it adds to a bundle with CommonJS modules", async () => {
    installPackage("common-lib", { "index.js": "module.exports = { answer: 42 };", LICENSE: "MIT text" });
    write("entry.js", 'import common from "common-lib";\nexport default common.answer;\n');
    const record = await buildProject();
    expect(record.packages.map((p) => p.name)).toEqual(["common-lib", "rolldown"]);
    expect(record.packages[1]!.licenseFiles.map((file) => file.name)).toEqual(["LICENSE"]);
  });

  it("fails the build for a bundled package without a licence file or a declared licence", async () => {
    rmSync(join(root, "node_modules/fake-lib/LICENSE"));
    await expect(buildProject()).rejects.toThrow(/fake-lib is in the page but ships no licence file/);
    write("node_modules/fake-lib/LICENSE", "MIT text");
    write("node_modules/fake-lib/package.json", JSON.stringify({ name: "fake-lib", version: "1.2.3", main: "index.js" }));
    await expect(buildProject()).rejects.toThrow(/fake-lib is in the page but declares no licence/);
  });

  it("fails the build for a virtual module that names none of the files it is made from", async () => {
    await expect(buildProject([tablePlugin({ declare: false })])).rejects.toThrow(/cannot tell where the module .*virtual:table/);
  });
});
