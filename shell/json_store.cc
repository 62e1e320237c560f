#include "json_store.h"

#include <fcntl.h>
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

// Unique within the process and across processes sharing the folder.
fs::path temporary_beside(const fs::path& path) {
  static std::atomic<unsigned> counter{0};
  return path.parent_path() /
         ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
          std::to_string(counter.fetch_add(1)));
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

}  // namespace

JsonStore::JsonStore(fs::path path, WriteAllFn write_all_fn)
    : path_(std::move(path)), write_all_(write_all_fn ? std::move(write_all_fn) : WriteAllFn(write_all)) {
  reload();
}

void JsonStore::reload() {
  map_ = Json::object();
  keep_aside_ = false;
  std::string text;
  switch (read_whole_file(path_, text)) {
    case ReadOutcome::kMissing:
      return;
    case ReadOutcome::kFailed:
      keep_aside_ = true;
      return;
    case ReadOutcome::kRead:
      break;
  }
  Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_object()) {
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

std::optional<std::string> JsonStore::save() {
  const fs::path folder = path_.parent_path();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return failure(path_, "creating its folder", ec.value());

  const std::string text = serialise();
  const fs::path temporary = temporary_beside(path_);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return failure(path_, "creating a temporary file", errno);
  // The replacement keeps the permissions the user gave the old file.
  struct stat old_file;
  if (::stat(path_.c_str(), &old_file) == 0) ::fchmod(fd, old_file.st_mode & 07777);

  const auto abandon = [&](std::string_view step, int error) {
    ::unlink(temporary.c_str());
    return failure(path_, step, error);
  };
  if (!write_all_(fd, text)) {
    const int error = errno;
    ::close(fd);
    return abandon("writing", error);
  }
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    return abandon("flushing", error);
  }
  if (::close(fd) != 0) return abandon("closing", errno);

  if (keep_aside_) {
    const fs::path aside = unused_aside_name(path_);
    if (::rename(path_.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
      return abandon("keeping the unreadable file", errno);
    }
    keep_aside_ = false;
  }
  if (::rename(temporary.c_str(), path_.c_str()) != 0) return abandon("replacing", errno);

  // Makes the rename itself durable; a failure here leaves a complete file either way.
  const int folder_fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) {
    ::fsync(folder_fd);
    ::close(folder_fd);
  }
  return std::nullopt;
}

}  // namespace shell
