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
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

// Writes all bytes to the open file, or answers false with errno set. The store's seam for
// simulating a full disk in tests; the default loops over write(2).
using WriteAllFn = std::function<bool(int fd, std::string_view bytes)>;

// The deepest nesting of arrays and objects the store reads or keeps, the file's top-level object
// included. Mature JSON readers stop at a few hundred; deeper text counts as not JSON, and the
// pretty-printed file of deep nesting grows with the square of the depth.
inline constexpr int kMaxNestingDepth = 128;

// Whether `value` nests arrays and objects deeper than `depth` levels (a scalar nests 0 levels).
bool nests_deeper_than(const nlohmann::json& value, int depth);

// Where the store file `path` really is: `path` itself, or, when that is a symbolic link, the end
// of its chain of links, which may lie anywhere and need not exist yet. Each link's text is taken
// from the folder holding that link. Answers the errno when the chain cannot be followed (ELOOP
// for more than 40 links).
std::variant<std::filesystem::path, int> link_target(const std::filesystem::path& path);

// Why `path` cannot be a store's file, or nullopt when it can: a regular file, or nothing yet,
// reached directly or through links. A folder, a link loop, another kind of file (a device, a
// pipe), or a link to nothing in a folder that does not exist cannot.
std::optional<std::string> unusable_store_file(const std::filesystem::path& path);

class JsonStore {
 public:
  // Removes the temporary files that saves of this file left behind when their process died
  // (a live writer holds a lock on its own), then reads the file (see reload). When `path` is a
  // symbolic link, the file is the link's target (link_target): it is read through the link, and
  // every file named below (temporary, unreadable copy) lies beside the target, so the link stays.
  explicit JsonStore(std::filesystem::path path, WriteAllFn write_all = {});

  const std::filesystem::path& path() const { return path_; }

  // Replaces the map with the file's object. A missing file gives an empty map; so does a file
  // that cannot be read, does not parse, nests deeper than kMaxNestingDepth or holds something
  // other than an object, and such a file is moved aside (see save) rather than overwritten.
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

  // Writes the whole map: a temporary file ".<name>.tmp-<pid>-<n>" in the same folder (created
  // with its parents when missing; a link's target folder must exist), locked while it is
  // written, flushed to disk, then renamed over the file, so a crash or a full disk leaves the old
  // file whole. A file the last read could not use is first renamed to "<name>.unreadable" (or
  // "<name>.unreadable-2", ...). Answers the error text on failure; never throws, so a save at
  // exit cannot end the process.
  std::optional<std::string> save() noexcept;

  // The file form: two-space indentation, one member or element per line, keys of every object
  // in ascending order, non-ASCII as plain UTF-8, no final line break.
  std::string serialise() const;

 private:
  std::optional<std::string> write_file();

  std::filesystem::path path_;
  WriteAllFn write_all_;
  nlohmann::json map_ = nlohmann::json::object();
  bool keep_aside_ = false;  // the file on disk holds something the map could not take in
};

}  // namespace shell
