import { readFileSync } from "node:fs";
import { isAbsolute, resolve } from "node:path";
import type { Plugin } from "vite";
import { isJsonObject } from "../../ui/shared/json-object.ts";
import { BUNDLED_SOURCES } from "./bundled-packages.ts";

// Build-time only: the page never imports this file. Reads the two configuration files that the
// host's build reads too (config/CMakeLists.txt), the same way, and serves their values to the page
// as the virtual module `COMPILED_CONFIG_ID`, so host and page can never disagree:
// - config/version.txt: the application's version, one line;
// - the service addresses: PICTORIUM_SERVICES_JSON when set and not empty, else
//   config/services.json; a relative path is taken from the repository's root in both builds.

/** The module id the page imports its compiled-in configuration from (typed in ui/services/compiled-config.d.ts). */
export const COMPILED_CONFIG_ID = "virtual:compiled-config";

export const SERVICE_KEYS = [
  "API_BASE_URL",
  "OPTIMIZER_SERVICE_URL",
  "ANIMATED_GIF_BASE_URL",
  "PREVIEW_IMAGE_BASE_URL",
  "GIF_RESOURCE_BASE_URL",
] as const;

export type ServiceKey = (typeof SERVICE_KEYS)[number];
export type ServiceConfig = Readonly<Record<ServiceKey, string>>;

export interface CompiledConfig {
  readonly version: string;
  readonly services: ServiceConfig;
  /** The files read, for the build to watch. */
  readonly files: readonly string[];
}

// The images' bases are origins: the page appends absolute paths to them.
const ORIGIN_KEYS: ReadonlySet<ServiceKey> = new Set(["ANIMATED_GIF_BASE_URL", "PREVIEW_IMAGE_BASE_URL", "GIF_RESOURCE_BASE_URL"]);

// The shape of a semantic version, so that a plainly wrong version file fails the build rather than
// the application's start (the host parses the version fully then). config/CMakeLists.txt checks
// the same pattern.
const VERSION_PATTERN = /^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$/;

export class ConfigError extends Error {}

export function readVersion(rootDir: string): { version: string; file: string } {
  const file = resolve(rootDir, "config/version.txt");
  // CMake's string(STRIP) removes the same characters.
  const version = readFileSync(file, "utf8").replace(/^[ \t\r\n]+|[ \t\r\n]+$/g, "");
  if (!VERSION_PATTERN.test(version)) throw new ConfigError(`${file}: not a semantic version: "${version}"`);
  return { version, file };
}

export function servicesFile(rootDir: string, env: Readonly<Record<string, string | undefined>>): string {
  const named = env.PICTORIUM_SERVICES_JSON;
  if (!named) return resolve(rootDir, "config/services.json");
  return isAbsolute(named) ? named : resolve(rootDir, named);
}

/** Checks the five addresses; answers them as configured (the page trims the API base itself). */
export function parseServiceConfig(text: string, file: string): ServiceConfig {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (error) {
    throw new ConfigError(`${file}: not JSON: ${(error as Error).message}`);
  }
  if (!isJsonObject(value)) throw new ConfigError(`${file}: must hold one JSON object`);
  const services = {} as Record<ServiceKey, string>;
  for (const key of SERVICE_KEYS) {
    const address = value[key];
    if (typeof address !== "string") throw new ConfigError(`${file}: ${key} must be a string`);
    let url: URL;
    try {
      url = new URL(address);
    } catch {
      throw new ConfigError(`${file}: ${key} is not an address: "${address}"`);
    }
    if (url.protocol !== "https:") throw new ConfigError(`${file}: ${key} must be an https address: "${address}"`);
    if (ORIGIN_KEYS.has(key) && address !== url.origin) {
      throw new ConfigError(`${file}: ${key} must be an origin (https://host), nothing after the host: "${address}"`);
    }
    if (key === "OPTIMIZER_SERVICE_URL" && address.endsWith("/")) {
      throw new ConfigError(`${file}: ${key} must not end with "/": "${address}"`);
    }
    services[key] = address;
  }
  return Object.freeze(services);
}

export function readCompiledConfig(rootDir: string, env: Readonly<Record<string, string | undefined>>): CompiledConfig {
  const { version, file: versionFile } = readVersion(rootDir);
  const file = servicesFile(rootDir, env);
  let text: string;
  try {
    text = readFileSync(file, "utf8");
  } catch (error) {
    throw new ConfigError(`cannot read the service addresses: ${(error as Error).message}`);
  }
  return { version, services: parseServiceConfig(text, file), files: [versionFile, file] };
}

export function compiledConfigModule(config: CompiledConfig): string {
  return [
    `export const APP_VERSION = ${JSON.stringify(config.version)};`,
    `export const SERVICES = Object.freeze(${JSON.stringify(config.services)});`,
    "",
  ].join("\n");
}

const RESOLVED_ID = `\0${COMPILED_CONFIG_ID}`;

/** Vite plugin: serves `COMPILED_CONFIG_ID` from the configuration files under rootDir. */
export function compiledConfig(rootDir: string): Plugin {
  return {
    name: "compiled-config",
    enforce: "pre",
    resolveId(source) {
      return source === COMPILED_CONFIG_ID ? RESOLVED_ID : null;
    },
    load(id) {
      if (id !== RESOLVED_ID) return null;
      const config = readCompiledConfig(rootDir, process.env);
      for (const file of config.files) this.addWatchFile(file);
      return { code: compiledConfigModule(config), meta: { [BUNDLED_SOURCES]: { files: config.files } } };
    },
  };
}
