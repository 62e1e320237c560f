#include "json_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace shell {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

enum class ReadOutcome { kRead, kMissing, kFailed };

ReadOutcome read_whole_file(const fs::path& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadOutcome::kMissing : ReadOutcome::kFailed;
  out.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return ReadOutcome::kFailed;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ReadOutcome::kRead;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string temporary_prefix(const fs::path& path) { return "." + path.filename().string() + ".tmp-"; }

// Unique within the process and across processes sharing the folder.
fs::path temporary_beside(const fs::path& path) {
  static std::atomic<unsigned> counter{0};
  return path.parent_path() /
         (temporary_prefix(path) + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
}

// A save's temporary file: closed (which releases its lock) and, unless it was renamed into
// place, removed when the save ends, however it ends.
struct Temporary {
  Temporary() = default;
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  ~Temporary() {
    if (fd >= 0) ::close(fd);
    if (!renamed && !path.empty()) ::unlink(path.c_str());
  }
  fs::path path;
  int fd = -1;
  bool renamed = false;
};

// Creates the temporary file and locks it for as long as it is open. A store opening meanwhile in
// another process may take the file, between its creation and the lock, for one a dead writer
// left, and remove it: then the name is gone (no link left) and a fresh one is made. On a file
// system without locks the file is written unlocked, and nothing ever takes it for stale.
// Answers the errno of a failed creation, or 0.
int create_locked(const fs::path& path, Temporary& temporary) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    temporary.path = temporary_beside(path);
    temporary.fd = ::open(temporary.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (temporary.fd < 0) {
      temporary.path.clear();
      if (errno == EEXIST) continue;
      return errno;
    }
    int locked;
    while ((locked = ::flock(temporary.fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat opened;
    if (locked != 0 || ::fstat(temporary.fd, &opened) != 0 || opened.st_nlink > 0) return 0;
    ::close(temporary.fd);
    temporary.fd = -1;
    temporary.path.clear();
  }
  return EEXIST;
}

// Removes the temporary files of `path` that no save is writing: a save holds the lock of its
// own until it is done, so one whose lock is free was left by a process that died mid-save. Only
// regular files of the store's own temporary name are looked at, and never through a link.
void remove_stale_temporaries(const fs::path& path) {
  const std::string prefix = temporary_prefix(path);
  std::error_code ec;
  fs::directory_iterator entries(path.parent_path().empty() ? fs::path(".") : path.parent_path(), ec);
  for (const fs::directory_iterator end; !ec && entries != end; entries.increment(ec)) {
    const fs::path entry = entries->path();
    if (!entry.filename().string().starts_with(prefix)) continue;
    const int fd = ::open(entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened, named;
    // The name must still be the file locked: a writer may have renamed it into place meanwhile.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(entry.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
      ::unlink(entry.c_str());
    }
    ::close(fd);
  }
}

// A name that cannot be looked at counts as free: the rename that follows then reports why.
fs::path unused_aside_name(const fs::path& path) {
  const std::string base = path.string() + ".unreadable";
  fs::path candidate = base;
  std::error_code ec;
  for (int n = 2; fs::exists(fs::symlink_status(candidate, ec)); ++n) candidate = base + "-" + std::to_string(n);
  return candidate;
}

std::string failure(const fs::path& path, std::string_view step, int error) {
  return "failed to save store " + path.string() + ": " + std::string(step) + ": " + std::strerror(error);
}

// The longest chain of links followed, as the system's own lookup allows.
constexpr int kMaxLinks = 40;

}  // namespace

std::variant<fs::path, int> link_target(const fs::path& path) {
  fs::path current = path;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat seen;
    if (::lstat(current.c_str(), &seen) != 0) return errno == ENOENT ? std::variant<fs::path, int>(current) : errno;
    if (!S_ISLNK(seen.st_mode)) return current;
    std::error_code ec;
    const fs::path text = fs::read_symlink(current, ec);
    if (ec) return ec.value();
    current = text.is_absolute() ? text : current.parent_path() / text;
  }
  return ELOOP;
}

std::optional<std::string> unusable_store_file(const fs::path& path) {
  const auto target = link_target(path);
  if (const int* error = std::get_if<int>(&target)) {
    return *error == ELOOP ? "is a loop of symbolic links"
                           : std::string("cannot be followed: ") + std::strerror(*error);
  }
  const fs::path& file = std::get<fs::path>(target);
  struct stat seen;
  if (::stat(file.c_str(), &seen) == 0) {
    if (S_ISDIR(seen.st_mode)) return "is a folder, not a file";
    if (!S_ISREG(seen.st_mode)) return "is not a regular file";
    return std::nullopt;
  }
  // Nothing there yet: the first save creates it, and its own folder too, but not the folder a
  // link points into.
  if (file == path) return std::nullopt;
  if (::stat(file.parent_path().c_str(), &seen) != 0 || !S_ISDIR(seen.st_mode)) {
    return "is a link into a folder that does not exist";
  }
  return std::nullopt;
}

bool nests_deeper_than(const Json& value, int depth) {
  if (!value.is_structured()) return false;
  if (depth <= 0) return true;
  for (const Json& child : value) {
    if (nests_deeper_than(child, depth - 1)) return true;
  }
  return false;
}

JsonStore::JsonStore(fs::path path, WriteAllFn write_all_fn)
    : path_(std::move(path)), write_all_(write_all_fn ? std::move(write_all_fn) : WriteAllFn(write_all)) {
  const auto target = link_target(path_);
  if (const auto* file = std::get_if<fs::path>(&target)) remove_stale_temporaries(*file);
  reload();
}

void JsonStore::reload() {
  map_ = Json::object();
  keep_aside_ = false;
  std::string text;
  switch (read_whole_file(path_, text)) {
    case ReadOutcome::kMissing: return;
    case ReadOutcome::kFailed: keep_aside_ = true; return;
    case ReadOutcome::kRead: break;
  }
  // The parser keeps no stack of its own, so it reads any depth; beyond the limit the value is
  // discarded as it is read and the file counts as not JSON.
  bool too_deep = false;
  const auto limit_depth = [&too_deep](int depth, Json::parse_event_t event, Json&) {
    const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (opens && depth >= kMaxNestingDepth) too_deep = true;
    return !too_deep;
  };
  Json parsed = Json::parse(text, limit_depth, /*allow_exceptions=*/false);
  if (!too_deep && parsed.is_object()) {
    map_ = std::move(parsed);
  } else {
    keep_aside_ = !text.empty();
  }
}

std::optional<Json> JsonStore::get(const std::string& key) const {
  const auto found = map_.find(key);
  if (found == map_.end()) return std::nullopt;
  return *found;
}

void JsonStore::set(const std::string& key, Json value) { map_[key] = std::move(value); }

bool JsonStore::has(const std::string& key) const { return map_.contains(key); }

bool JsonStore::erase(const std::string& key) { return map_.erase(key) > 0; }

void JsonStore::clear() { map_ = Json::object(); }

std::vector<std::string> JsonStore::keys() const {
  std::vector<std::string> out;
  for (const auto& [key, value] : map_.items()) out.push_back(key);
  return out;
}

std::vector<Json> JsonStore::values() const {
  std::vector<Json> out;
  for (const auto& [key, value] : map_.items()) out.push_back(value);
  return out;
}

std::vector<std::pair<std::string, Json>> JsonStore::entries() const {
  std::vector<std::pair<std::string, Json>> out;
  for (const auto& [key, value] : map_.items()) out.emplace_back(key, value);
  return out;
}

std::size_t JsonStore::size() const { return map_.size(); }

std::string JsonStore::serialise() const {
  // nlohmann's object is an ordered std::map, so every level comes out in ascending key order.
  // Text that is not valid UTF-8 cannot come from a parsed page value; should it appear anyway it
  // is written as U+FFFD rather than failing the save.
  return map_.dump(2, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

std::optional<std::string> JsonStore::save() noexcept {
  try {
    return write_file();
  } catch (const std::exception& error) {
    // Out of memory, most likely: the map stays, and a later save may still succeed.
    try {
      return "failed to save store " + path_.string() + ": " + error.what();
    } catch (...) {
      return std::string("save failed");
    }
  }
}

std::optional<std::string> JsonStore::write_file() {
  std::error_code ec;
  fs::create_directories(path_.parent_path(), ec);
  if (ec) return failure(path_, "creating its folder", ec.value());
  // Through a link, the file replaced is its target, beside which everything below happens.
  const auto target = link_target(path_);
  if (const int* error = std::get_if<int>(&target)) return failure(path_, "following its link", *error);
  const fs::path& file = std::get<fs::path>(target);
  const fs::path folder = file.parent_path();

  const std::string text = serialise();
  Temporary temporary;
  if (const int error = create_locked(file, temporary)) return failure(path_, "creating a temporary file", error);
  // The replacement keeps the permissions the user gave the old file.
  struct stat old_file;
  if (::stat(file.c_str(), &old_file) == 0) ::fchmod(temporary.fd, old_file.st_mode & 07777);

  if (!write_all_(temporary.fd, text)) return failure(path_, "writing", errno);
  // Written and flushed: closing the file later can no longer lose its bytes.
  if (::fsync(temporary.fd) != 0) return failure(path_, "flushing", errno);

  if (keep_aside_) {
    const fs::path aside = unused_aside_name(file);
    if (::rename(file.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
      return failure(path_, "keeping the unreadable file", errno);
    }
    keep_aside_ = false;
  }
  if (::rename(temporary.path.c_str(), file.c_str()) != 0) return failure(path_, "replacing", errno);
  temporary.renamed = true;

  // Makes the rename itself durable; a failure here leaves a complete file either way.
  const int folder_fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) {
    ::fsync(folder_fd);
    ::close(folder_fd);
  }
  return std::nullopt;
}

}  // namespace shell
