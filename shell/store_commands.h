// The store facility's fourteen commands over the stores the page has opened. Plain C++ so that
// it can be driven without a window; the facility runs each command on the worker pool.
//
// Answers, by command (`rid` is the number "load" answered, `key` a string):
//   load {path}            -> rid; the same rid again for a file already open. `path` is relative
//                             to the application data folder, may not leave it and holds no NUL;
//                             the file itself may be a symbolic link to a file anywhere (read and
//                             written at its target). Refused when no save could write it: a
//                             folder, a link loop, a device or pipe (unusable_store_file).
//   get_store {path}       -> rid of the file when it is open, else null
//   get {rid, key}         -> [value or null, whether the key exists]
//   set {rid, key, value}  -> null (memory only; "save" writes the file); a value nesting deeper
//                             than the file can hold (kMaxNestingDepth) is refused
//   has {rid, key}         -> boolean
//   delete {rid, key}      -> boolean: whether the key was there
//   clear {rid}            -> null; every key removed
//   reset {rid}            -> null; back to the store's defaults, and no store declares any, so
//                             the same as clear
//   keys, values, entries {rid} -> arrays in ascending key order; entries as [key, value] pairs
//   length {rid}           -> number of keys
//   reload {rid}           -> null; the map is read again from the file, unsaved changes dropped
//   save {rid}             -> null once the file is written
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "json_store.h"

namespace shell {

struct StoreError {
  std::string text;
};
using StoreOutcome = std::variant<nlohmann::json, StoreError>;

class StoreCommands {
 public:
  // `data_dir` empty: the application data folder could not be determined, and "load" fails.
  explicit StoreCommands(std::filesystem::path data_dir, WriteAllFn write_all = {});

  // Thread-safe: one lock guards the table of open stores, one lock per store its map and file.
  StoreOutcome run(std::string_view command, const nlohmann::json& args);

  // The `rid` of `args` when it names an open store (never 0). Thread-safe.
  std::optional<std::uint32_t> open_store_id(const nlohmann::json& args);

  // Writes every open store once more; answers the error texts of the saves that failed. Never
  // throws: it runs as the process ends.
  std::vector<std::string> save_all() noexcept;

 private:
  struct OpenStore {
    explicit OpenStore(std::filesystem::path path, const WriteAllFn& write_all) : store(std::move(path), write_all) {}
    std::mutex mutex;
    JsonStore store;
  };

  StoreOutcome load(std::string_view command, const nlohmann::json& args);
  StoreOutcome get_store(std::string_view command, const nlohmann::json& args);
  // A `path` argument: as the page gave it, and the file it names in the data folder.
  struct StorePath {
    std::string given;
    std::filesystem::path full;
  };
  std::variant<StorePath, StoreError> resolve_path(std::string_view command, const nlohmann::json& args) const;
  std::variant<std::shared_ptr<OpenStore>, StoreError> find(std::string_view command, const nlohmann::json& args);

  std::filesystem::path data_dir_;
  WriteAllFn write_all_;
  std::mutex mutex_;  // guards the two tables below
  std::map<std::filesystem::path, std::uint32_t> ids_by_path_;
  std::map<std::uint32_t, std::shared_ptr<OpenStore>> stores_;
  std::uint32_t next_id_ = 1;
};

}  // namespace shell
