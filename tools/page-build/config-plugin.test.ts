import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import * as compiled from "../../ui/services/config";
import { ConfigError, SERVICE_KEYS, compiledConfigModule, readCompiledConfig, servicesFile } from "./config-plugin";

const GOOD = {
  API_BASE_URL: "https://api.example.test/emojiApi/",
  OPTIMIZER_SERVICE_URL: "https://optimizer.example.test/webhook/3f2b8c1e-7d4a-4e9b-9c0f-1a2b3c4d5e6f",
  ANIMATED_GIF_BASE_URL: "https://animated.example.test",
  PREVIEW_IMAGE_BASE_URL: "https://previews.example.test:8443",
  GIF_RESOURCE_BASE_URL: "https://gifs.example.test",
};

let root: string;

function writeRepo(files: Record<string, string>) {
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(join(root, path, ".."), { recursive: true });
    writeFileSync(join(root, path), text);
  }
}

beforeEach(() => {
  root = mkdtempSync(join(tmpdir(), "pictorium-config-"));
  writeRepo({ "config/version.txt": "0.1.1\n", "config/services.json": JSON.stringify(GOOD) });
});

afterEach(() => {
  rmSync(root, { recursive: true, force: true });
});

describe("readCompiledConfig", () => {
  it("reads the version and config/services.json when PICTORIUM_SERVICES_JSON is unset or empty", () => {
    for (const env of [{}, { PICTORIUM_SERVICES_JSON: "" }]) {
      const config = readCompiledConfig(root, env);
      expect(config.version).toBe("0.1.1");
      expect(config.services).toEqual(GOOD);
      expect(config.files).toEqual([join(root, "config/version.txt"), join(root, "config/services.json")]);
    }
  });

  it("reads the file PICTORIUM_SERVICES_JSON names, a relative one from the repository's root", () => {
    const other = { ...GOOD, GIF_RESOURCE_BASE_URL: "https://deployed.example.test" };
    writeRepo({ "deploy/services.json": JSON.stringify(other) });
    expect(readCompiledConfig(root, { PICTORIUM_SERVICES_JSON: "deploy/services.json" }).services).toEqual(other);
    const absolute = join(root, "deploy/services.json");
    expect(readCompiledConfig(root, { PICTORIUM_SERVICES_JSON: absolute }).services).toEqual(other);
    expect(servicesFile(root, { PICTORIUM_SERVICES_JSON: "deploy/services.json" })).toBe(absolute);
  });

  it("fails the build when the named file is missing", () => {
    expect(() => readCompiledConfig(root, { PICTORIUM_SERVICES_JSON: "nowhere.json" })).toThrow(ConfigError);
  });

  it.each([
    ["a version with blanks around it", " 0.1.1 \r\n", "0.1.1"],
    ["a pre-release with build data", "1.0.0-rc.1+b7", "1.0.0-rc.1+b7"],
  ])("takes %s", (_, text, want) => {
    writeRepo({ "config/version.txt": text });
    expect(readCompiledConfig(root, {}).version).toBe(want);
  });

  it.each([
    ["an empty file", ""],
    ["two numbers", "0.1"],
    ["a leading zero", "0.01.1"],
    ["a quote that would break the generated source", '0.1.1-"x'],
    ["two lines", "0.1.1\n0.1.2"],
  ])("fails the build for a version file holding %s", (_, text) => {
    writeRepo({ "config/version.txt": text });
    expect(() => readCompiledConfig(root, {})).toThrow(ConfigError);
  });

  it.each([
    ["text that is not JSON", "{"],
    ["a list", "[]"],
    ["a key missing", JSON.stringify({ ...GOOD, GIF_RESOURCE_BASE_URL: undefined })],
    ["an address that is not text", JSON.stringify({ ...GOOD, API_BASE_URL: 1 })],
    ["an address that does not parse", JSON.stringify({ ...GOOD, API_BASE_URL: "emojiApi" })],
    ["an http address", JSON.stringify({ ...GOOD, OPTIMIZER_SERVICE_URL: "http://optimizer.example.test/webhook/x" })],
    ["an image origin with a path", JSON.stringify({ ...GOOD, PREVIEW_IMAGE_BASE_URL: "https://previews.example.test/img" })],
    ["an image origin ending in /", JSON.stringify({ ...GOOD, ANIMATED_GIF_BASE_URL: "https://animated.example.test/" })],
    ["an image origin in capitals", JSON.stringify({ ...GOOD, GIF_RESOURCE_BASE_URL: "https://GIFS.example.test" })],
    ["an optimizer address ending in /", JSON.stringify({ ...GOOD, OPTIMIZER_SERVICE_URL: GOOD.OPTIMIZER_SERVICE_URL + "/" })],
  ])("fails the build for a service file holding %s", (_, text) => {
    writeRepo({ "config/services.json": text });
    expect(() => readCompiledConfig(root, {})).toThrow(ConfigError);
  });

  it("serves a module whose exports are the values read", async () => {
    const source = compiledConfigModule(readCompiledConfig(root, {}));
    const module = await import(/* @vite-ignore */ `data:text/javascript,${encodeURIComponent(source)}`);
    expect(module.APP_VERSION).toBe("0.1.1");
    expect(module.SERVICES).toEqual(GOOD);
  });
});

describe("the page's compiled-in configuration", () => {
  it("holds this repository's version file and service addresses", () => {
    const repo = join(import.meta.dirname, "../..");
    const services = JSON.parse(readFileSync(servicesFile(repo, process.env), "utf8"));
    expect(compiled.APP_VERSION).toBe(readFileSync(join(repo, "config/version.txt"), "utf8").trim());
    for (const key of SERVICE_KEYS) {
      expect(compiled[key], key).toBe(key === "API_BASE_URL" ? services[key].replace(/\/+$/, "") : services[key]);
    }
  });
});
