#!/usr/bin/env node
// Turns the built page in dist/ into C++ constant data: one Brotli stream (22-bit window) per file,
// keyed by its path with a leading "/", plus the CSP hash of the script module. Writes the output
// only when it changed, so an unchanged page does not recompile the host.
import { createHash } from "node:crypto";
import { existsSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join, relative, sep } from "node:path";
import { compressAsset } from "./brotli-asset.mjs";

const [distDir, outFile] = process.argv.slice(2);
if (!distDir || !outFile) {
  console.error("usage: embed-assets.mjs DIST_DIR OUT_FILE");
  process.exit(2);
}

function* walk(dir) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) yield* walk(path);
    else if (entry.isFile()) yield path;
  }
}

const files = [...walk(distDir)]
  .map((path) => ({ key: "/" + relative(distDir, path).split(sep).join("/"), path }))
  .sort((a, b) => (Buffer.from(a.key) < Buffer.from(b.key) ? -1 : 1)); // byte order: the lookup bisects

if (!files.some((f) => f.key === "/index.html")) {
  console.error(`embed-assets: ${distDir} holds no index.html; build the page first`);
  process.exit(1);
}

const html = readFileSync(join(distDir, "index.html"), "utf8");
const scriptPath = /<script type="module" crossorigin src="([^"]+)"/.exec(html)?.[1];
const script = files.find((f) => f.key === scriptPath);
if (!script) {
  console.error("embed-assets: index.html names no embedded module script");
  process.exit(1);
}

// A C++ string literal is compact in the object file and quick to compile; octal escapes are
// three digits at most, so they never swallow a following digit when written as \ooo.
function literal(bytes) {
  let out = '"';
  let line = 0;
  for (const b of bytes) {
    const piece =
      b >= 0x20 && b < 0x7f && b !== 0x22 && b !== 0x5c && b !== 0x3f
        ? String.fromCharCode(b)
        : "\\" + b.toString(8).padStart(3, "0");
    out += piece;
    line += piece.length;
    if (line > 100) {
      out += '"\n    "';
      line = 0;
    }
  }
  return out + '"';
}

let body = "";
const rows = [];
files.forEach((file, i) => {
  const raw = readFileSync(file.path);
  const packed = compressAsset(raw);
  body += `constexpr char kStream${i}[] =\n    ${literal(packed)};\n`;
  rows.push(`    {${JSON.stringify(file.key)}, {reinterpret_cast<const std::uint8_t*>(kStream${i}), ${packed.length}}},`);
});

const scriptHash = "'sha256-" + createHash("sha256").update(readFileSync(script.path)).digest("base64") + "'";

const source = `// Generated from the built page by tools/embed-assets.mjs. Do not edit.
#include "embedded_asset_data.h"

namespace pictorium::detail {
namespace {
${body}}  // namespace

const EmbeddedAsset kEmbeddedAssets[] = {
${rows.join("\n")}
};
const std::size_t kEmbeddedAssetCount = ${files.length};
const std::string_view kEmbeddedScriptHash = ${JSON.stringify(scriptHash)};

}  // namespace pictorium::detail
`;

if (!existsSync(outFile) || readFileSync(outFile, "utf8") !== source) writeFileSync(outFile, source);
