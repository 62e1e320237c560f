// One key-value store kept as a JSON object in a file: the map lives in memory, the file is read
// at open and at reload, and written whole at save. Not thread-safe: its owner serialises access.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

// Writes all bytes to the open file, or answers false with errno set. The store's seam for
// simulating a full disk in tests; the default loops over write(2).
using WriteAllFn = std::function<bool(int fd, std::string_view bytes)>;

class JsonStore {
 public:
  // Reads the file at once (see reload).
  explicit JsonStore(std::filesystem::path path, WriteAllFn write_all = {});

  const std::filesystem::path& path() const { return path_; }

  // Replaces the map with the file's object. A missing file gives an empty map; so does a file
  // that cannot be read, does not parse or holds something other than an object, and such a file
  // is moved aside (see save) rather than overwritten.
  void reload();

  std::optional<nlohmann::json> get(const std::string& key) const;
  void set(const std::string& key, nlohmann::json value);
  bool has(const std::string& key) const;
  bool erase(const std::string& key);  // true when the key was there
  void clear();
  std::vector<std::string> keys() const;
  std::vector<nlohmann::json> values() const;
  std::vector<std::pair<std::string, nlohmann::json>> entries() const;
  std::size_t size() const;

  // Writes the whole map: a temporary file in the same folder (created with its parents when
  // missing), flushed to disk, then renamed over the file, so a crash or a full disk leaves the
  // old file whole. A file the last read could not use is first renamed to
  // "<name>.unreadable" (or "<name>.unreadable-2", ...). Answers the error text on failure.
  std::optional<std::string> save();

  // The file form: two-space indentation, one member or element per line, keys of every object
  // in ascending order, non-ASCII as plain UTF-8, no final line break.
  std::string serialise() const;

 private:
  std::filesystem::path path_;
  WriteAllFn write_all_;
  nlohmann::json map_ = nlohmann::json::object();
  bool keep_aside_ = false;  // the file on disk holds something the map could not take in
};

}  // namespace shell
