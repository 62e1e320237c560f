#include "embedded_asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace pictorium {
namespace {

const CspHash kGlobalHashes[] = {{CspHash::Kind::kScript, detail::kEmbeddedScriptHash}};

// The whole stream must decode and end exactly at its last byte.
std::optional<std::string> brotli_decode(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;

  std::string out;
  // Page files compress about six to one; start near that and grow geometrically.
  out.resize(std::max<std::size_t>(stream.size() * 6, 4096));
  const std::uint8_t* next_in = stream.data();
  std::size_t avail_in = stream.size();
  std::size_t written = 0;
  for (;;) {
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data()) + written;
    std::size_t avail_out = out.size() - written;
    BrotliDecoderResult r =
        BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    written = out.size() - avail_out;
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      if (avail_in != 0) return std::nullopt;  // bytes after the end of the stream: damaged
      out.resize(written);
      return out;
    }
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      out.resize(out.size() * 2);
      continue;
    }
    return std::nullopt;  // an error, or the stream ended early
  }
}

}  // namespace

EmbeddedAssetTable EmbeddedAssetTable::compiled() {
  return EmbeddedAssetTable({detail::kEmbeddedAssets, detail::kEmbeddedAssetCount}, kGlobalHashes);
}

EmbeddedAssetTable::EmbeddedAssetTable(std::span<const EmbeddedAsset> entries, std::span<const CspHash> global_hashes)
    : entries_(entries), global_hashes_(global_hashes) {}

std::optional<std::string> EmbeddedAssetTable::get(std::string_view key) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const EmbeddedAsset& e, std::string_view k) { return e.key < k; });
  if (it == entries_.end() || it->key != key) return std::nullopt;
  return brotli_decode(it->data);
}

std::vector<CspHash> EmbeddedAssetTable::csp_hashes(std::string_view) const {
  return {global_hashes_.begin(), global_hashes_.end()};
}

}  // namespace pictorium
