/*
 * Runs the store commands for the page. load checks a path argument against the data folder, first
 * lexically and then through links, then opens a JsonStore for it and records it under a new rid
 * in two tables guarded by mutex_. Every other command looks its store up by rid, releases the
 * table lock, and runs under that store's own mutex, holding a shared_ptr. Argument, path and save
 * failures come back as StoreError texts.
 */
#include "store_commands.h"

#include <algorithm>
#include <limits>
#include <system_error>

#include "shell/command.h"

namespace shell {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

StoreError to_store_error(ArgError error) { return StoreError{std::move(error.text)}; }

std::variant<std::string, StoreError> take_string(std::string_view command, const Json& args, std::string_view key) {
  auto text = take_string_arg(command, args, key);
  if (auto* error = std::get_if<ArgError>(&text)) return to_store_error(std::move(*error));
  return std::get<std::string>(std::move(text));
}

// Accepts only JSON integers from 0 to 4294967295; -1, 1.5, "3" and 4294967296 are each refused
// with an invalid-type message.
std::variant<std::uint32_t, StoreError> take_rid(std::string_view command, const Json& args) {
  const Json* value = find_arg(args, "rid");
  if (value == nullptr) return to_store_error(missing_arg(command, "rid"));
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0 &&
      value->get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
    return static_cast<std::uint32_t>(value->get<std::int64_t>());
  }
  return to_store_error(
      invalid_arg(command, "rid", "invalid type: " + describe_found(*value) + ", expected a resource id"));
}

// Runs `body` with the store's lock held.
template <class Body>
StoreOutcome locked(std::mutex& mutex, Body body) {
  // The lock stays held until body returns, including while its answer is built.
  std::lock_guard lock(mutex);
  return body();
}

// Relative to folder, a path inside it starts with a name: /d/a gives "a". /d itself gives "." and
// /e/x gives "../e/x", and both are refused; an empty result, meaning no relation was found, is
// refused too.
bool is_within(const fs::path& folder, const fs::path& path) {
  const fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

}  // namespace

// Normalised once, so that resolve_path joins to it and compares against it in the same form it
// gives the joined path.
StoreCommands::StoreCommands(fs::path data_dir, WriteAllFn write_all)
    : data_dir_(data_dir.empty() ? fs::path() : data_dir.lexically_normal()), write_all_(std::move(write_all)) {}

std::variant<StoreCommands::StorePath, StoreError> StoreCommands::resolve_path(std::string_view command,
                                                                               const Json& args) const {
  auto text = take_string(command, args, "path");
  if (auto* error = std::get_if<StoreError>(&text)) return *error;
  const std::string& relative = std::get<std::string>(text);
  if (data_dir_.empty()) return StoreError{"the application data folder could not be determined"};
  const fs::path given(relative);
  // Normalising removes "." and "..": "a/../s.json" becomes data_dir/s.json, while "../s.json"
  // lands outside, and is_within rejects it.
  const fs::path full = (data_dir_ / given).lexically_normal();
  // A NUL would end the name the system is given there: another file than the one checked.
  if (relative.empty() || relative.find('\0') != std::string::npos || given.is_absolute() || !full.has_filename() ||
      !is_within(data_dir_, full)) {
    return StoreError{"store path `" + relative + "` is not a file inside the application data folder"};
  }
  // A linked folder on the way may still lead out of it. The file itself may be a link to a file
  // anywhere: the user's own choice, such as a settings file kept with their other dotfiles.
  std::error_code ec;
  // Both sides are resolved through existing links, so a data folder that is itself a link still
  // matches. Only the parent is resolved, which leaves a final link alone. A file directly in the
  // folder has real_folder equal to real_dir, which is_within alone would refuse.
  const fs::path real_dir = fs::weakly_canonical(data_dir_, ec);
  const fs::path real_folder = ec ? fs::path() : fs::weakly_canonical(full.parent_path(), ec);
  if (ec || (real_folder != real_dir && !is_within(real_dir, real_folder))) {
    return StoreError{"store path `" + relative + "` is not a file inside the application data folder"};
  }
  return StorePath{relative, full};
}

StoreOutcome StoreCommands::load(std::string_view command, const Json& args) {
  auto path = resolve_path(command, args);
  if (auto* error = std::get_if<StoreError>(&path)) return *error;
  const auto& [given, full] = std::get<StorePath>(path);
  std::lock_guard lock(mutex_);
  // The table is keyed by the lexically normal path, so "s.json" and "a/../s.json" get the same
  // rid. The lookup and the insert below happen under one lock hold, so two loads of one file
  // cannot both open it.
  if (const auto open = ids_by_path_.find(full); open != ids_by_path_.end()) return Json(open->second);
  // A store no save could ever write is refused, so that the page keeps its values elsewhere.
  if (auto unusable = unusable_store_file(full)) {
    return StoreError{"store path `" + given + "` " + *unusable};
  }
  // next_id_ starts at 1 and goes up by one for each newly opened file; a file that is already
  // open got its rid above.
  const std::uint32_t rid = next_id_++;
  stores_.emplace(rid, std::make_shared<OpenStore>(full, write_all_));
  ids_by_path_.emplace(full, rid);
  return Json(rid);
}

StoreOutcome StoreCommands::get_store(std::string_view command, const Json& args) {
  auto path = resolve_path(command, args);
  if (auto* error = std::get_if<StoreError>(&path)) return *error;
  std::lock_guard lock(mutex_);
  const auto open = ids_by_path_.find(std::get<StorePath>(path).full);
  return open == ids_by_path_.end() ? Json(nullptr) : Json(open->second);
}

// Returning a copy of the shared_ptr lets the caller use the store after mutex_ is released.
std::variant<std::shared_ptr<StoreCommands::OpenStore>, StoreError> StoreCommands::find(std::string_view command,
                                                                                        const Json& args) {
  auto rid = take_rid(command, args);
  if (auto* error = std::get_if<StoreError>(&rid)) return *error;
  std::lock_guard lock(mutex_);
  const auto open = stores_.find(std::get<std::uint32_t>(rid));
  if (open == stores_.end()) {
    return StoreError{"resource id " + std::to_string(std::get<std::uint32_t>(rid)) + " is not an open store"};
  }
  return open->second;
}

StoreOutcome StoreCommands::run(std::string_view command, const Json& args) {
  if (command == "load") return load(command, args);
  if (command == "get_store") return get_store(command, args);

  static constexpr std::string_view kKnown[] = {"get",  "set",    "has",     "delete", "clear",  "reset",
                                                "keys", "values", "entries", "length", "reload", "save"};
  // Unknown names are refused before the rid is read, so they report command-not-found rather than
  // a missing argument.
  if (std::find(std::begin(kKnown), std::end(kKnown), command) == std::end(kKnown)) {
    return StoreError{command_not_found("plugin:store|" + std::string(command))};
  }
  auto found = find(command, args);
  if (auto* error = std::get_if<StoreError>(&found)) return *error;
  // found holds the shared_ptr until run returns, which keeps this reference valid without mutex_.
  OpenStore& open = *std::get<std::shared_ptr<OpenStore>>(found);
  JsonStore& store = open.store;

  if (command == "get" || command == "set" || command == "has" || command == "delete") {
    auto key_arg = take_string(command, args, "key");
    if (auto* error = std::get_if<StoreError>(&key_arg)) return *error;
    const std::string& key = std::get<std::string>(key_arg);
    if (command == "set") {
      const Json* value = find_arg(args, "value");
      if (value == nullptr) return to_store_error(missing_arg(command, "value"));
      // The file's object adds one level; a deeper value would make the next open discard the file.
      if (nests_deeper_than(*value, kMaxNestingDepth - 1)) {
        return to_store_error(
            invalid_arg(command, "value",
                        "nests arrays and objects deeper than " + std::to_string(kMaxNestingDepth - 1) + " levels"));
      }
      // The key and value are checked outside the store's lock; only the change to the map holds
      // it.
      return locked(open.mutex, [&] {
        store.set(key, *value);
        return StoreOutcome(Json(nullptr));
      });
    }
    return locked(open.mutex, [&] {
      if (command == "has") return StoreOutcome(Json(store.has(key)));
      if (command == "delete") return StoreOutcome(Json(store.erase(key)));
      const auto value = store.get(key);
      // Both parts are needed to tell a key holding null, [null, true], from a missing key, [null,
      // false].
      return StoreOutcome(Json::array({value.value_or(nullptr), value.has_value()}));
    });
  }
  return locked(open.mutex, [&]() -> StoreOutcome {
    if (command == "clear" || command == "reset") {
      store.clear();
      return Json(nullptr);
    }
    if (command == "keys") return Json(store.keys());
    if (command == "values") return Json(store.values());
    if (command == "entries") {
      Json pairs = Json::array();
      for (auto& [key, value] : store.entries()) pairs.push_back(Json::array({key, std::move(value)}));
      return pairs;
    }
    if (command == "length") return Json(store.size());
    if (command == "reload") {
      store.reload();
      return Json(nullptr);
    }
    if (command == "save") {
      if (auto error = store.save()) return StoreError{*error};
      return Json(nullptr);
    }
    // Unreachable while every name of kKnown has its branch above.
    return StoreError{command_not_found("plugin:store|" + std::string(command))};
  });
}

// An empty command name is passed because the error text is thrown away; a bad or unknown rid
// gives nullopt.
std::optional<std::uint32_t> StoreCommands::open_store_id(const Json& args) {
  const auto rid = take_rid("", args);
  if (!std::holds_alternative<std::uint32_t>(rid)) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (!stores_.contains(std::get<std::uint32_t>(rid))) return std::nullopt;
  return std::get<std::uint32_t>(rid);
}

// The table is copied under mutex_, and each save then holds only its own store's lock, in
// ascending rid order, so loads are not held up by file writes. A save that returns an error does
// not stop the others.
std::vector<std::string> StoreCommands::save_all() noexcept {
  std::vector<std::string> errors;
  try {
    std::map<std::uint32_t, std::shared_ptr<OpenStore>> stores;
    {
      std::lock_guard lock(mutex_);
      stores = stores_;
    }
    for (auto& [rid, open] : stores) {
      std::lock_guard lock(open->mutex);
      if (auto error = open->store.save()) errors.push_back(std::move(*error));
    }
  } catch (...) {
    // No memory even for the list: what was saved stays saved.
    errors.clear();
  }
  return errors;
}

}  // namespace shell
