// The compiled-in page files, as emitted by tools/embed-assets.mjs. Only the asset table reads these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pictorium {

struct EmbeddedAsset {
  std::string_view key;                // path below dist/, with one leading "/"
  std::span<const std::uint8_t> data;  // one complete Brotli stream
};

namespace detail {
extern const EmbeddedAsset kEmbeddedAssets[];  // sorted by key, byte order
extern const std::size_t kEmbeddedAssetCount;
extern const std::string_view kEmbeddedScriptHash;
}  // namespace detail

}  // namespace pictorium
