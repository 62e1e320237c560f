// The application context: everything the shell builds the application from, made from
// compiled-in values on the start-up thread.
#pragma once

#include <stdexcept>

#include "embedded_asset_table.h"
#include "shell/app.h"

namespace pictorium {

// A compiled-in text that did not parse. It ends the start-up thread (start-up then exits 101).
class AppContextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads no file and no environment variable. Throws AppContextError when a compiled-in text does
// not parse, which the values here never cause.
shell::AppContext build_app_context(EmbeddedAssetTable assets);

// The shell reads the page's files through this; each get() decodes afresh.
class EmbeddedAssetProvider final : public shell::AssetProvider {
 public:
  explicit EmbeddedAssetProvider(EmbeddedAssetTable table) : table_(table) {}
  std::optional<std::string> get(std::string_view key) const override { return table_.get(key); }

 private:
  EmbeddedAssetTable table_;
};

}  // namespace pictorium
