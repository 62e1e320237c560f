/*
 * Chooses the media type for an asset key from its file extension, falling back to
 * application/octet-stream.
 */
#include "shell/assets.h"

#include <array>
#include <utility>

namespace shell {

std::string_view media_type_for(std::string_view key) {
  // Matching is exact and case-sensitive: ".HTML" or ".htm" get the fallback.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".gif", "image/gif"},
      {".jpg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/vnd.microsoft.icon"},
      {".woff2", "font/woff2"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
  }};
  const auto slash = key.rfind('/');
  const auto dot = key.rfind('.');
  // The dot must follow the last slash: "/app.js" yields ".js", while "/dir.v2/readme" has no
  // extension.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const auto ext = key.substr(dot);
    for (const auto& [suffix, type] : kTypes) {
      if (ext == suffix) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace shell
