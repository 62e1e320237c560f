// The page's files compiled into the executable, each one Brotli stream, decoded on every request.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "embedded_asset_data.h"

namespace pictorium {

struct CspHash {
  enum class Kind { kScript, kStyle };
  Kind kind;
  std::string_view source;  // a CSP hash source, quotes included: 'sha256-...'
};

class EmbeddedAssetTable {
 public:
  // The table built from dist/ at build time. Refers to constant data only: costs nothing to make.
  static EmbeddedAssetTable compiled();

  // A table over other entries (sorted by key), for tests.
  EmbeddedAssetTable(std::span<const EmbeddedAsset> entries, std::span<const CspHash> global_hashes);

  // The decoded file for an exact, case-sensitive key such as "/index.html", or nullopt when the
  // key is absent or its stream does not decode whole. Decodes afresh on every call.
  std::optional<std::string> get(std::string_view key) const;

  // Hashes that apply to every page; no page has hashes of its own. The shell only needs them when
  // a content-security policy is configured, and this application configures none.
  std::vector<CspHash> csp_hashes(std::string_view page_key) const;

  std::span<const EmbeddedAsset> entries() const { return entries_; }

 private:
  std::span<const EmbeddedAsset> entries_;
  std::span<const CspHash> global_hashes_;
};

}  // namespace pictorium
