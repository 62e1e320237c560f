// Where the shell takes the page's files from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  // The file's bytes for a key with one leading "/" ("/index.html"), or nullopt when absent.
  // Called on the main thread for every request of the web view.
  virtual std::optional<std::string> get(std::string_view key) const = 0;
};

// The media type the shell serves a file with, from its key's extension.
std::string_view media_type_for(std::string_view key);

}  // namespace shell
