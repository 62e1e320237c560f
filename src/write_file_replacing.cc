#include "write_file_replacing.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <variant>

namespace pictorium {
namespace {

CommandError system_error(int error) { return {std::generic_category().message(error)}; }

// A name inside `dir` that no other save uses: dot-prefixed so file managers hide it meanwhile.
std::string temporary_name(const std::string& dir) {
  unsigned char random[8] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // The kernel always has entropy after boot; the O_EXCL open or link below still refuses a clash.
    for (auto& b : random) b = static_cast<unsigned char>(std::rand());
  }
  char hex[17];
  for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02x", random[i]);
  return dir + "/.pictorium-download-" + hex + ".part";
}

// The file a body is written into before it takes its name.
struct Staged {
  int fd = -1;
  std::string name;  // empty for an unnamed file
};

// An unnamed file in `dir` (O_TMPFILE), which disappears with the process if the save never
// completes; where the file system or kernel refuses one, a fresh named temporary file, which a
// crash leaves behind. Any failure of the unnamed open falls back, so the errors are the named
// open's, as they always were.
std::variant<Staged, CommandError> stage(const std::string& dir, SaveStaging staging) {
  // The unnamed file takes its name through /proc (link_unnamed): without /proc, the named one.
  if (staging == SaveStaging::kUnnamedFirst && access("/proc/self/fd", X_OK) == 0) {
    const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) return Staged{fd, {}};
  }
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string name = temporary_name(dir);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return Staged{fd, std::move(name)};
    if (errno != EEXIST) return system_error(errno);
  }
  return system_error(EEXIST);
}

// Gives the complete unnamed file behind `fd` the name `path`, replacing what is there. Straight
// to `path` when it is free; otherwise (link never replaces) under a fresh temporary name that is
// renamed over `path` at once, so only a crash between those two calls leaves a (complete) file
// behind. Linking through /proc needs no privilege, unlike AT_EMPTY_PATH.
std::optional<CommandError> link_unnamed(int fd, const std::string& dir, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return std::nullopt;
  if (errno != EEXIST) return system_error(errno);
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string temporary = temporary_name(dir);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return system_error(errno);
    }
    if (rename(temporary.c_str(), path.c_str()) == 0) return std::nullopt;
    const int error = errno;
    unlink(temporary.c_str());
    return system_error(error);
  }
  return system_error(EEXIST);
}

}  // namespace

std::optional<CommandError> write_file_replacing(const std::string& dir, const std::string& path,
                                                 const std::string& body, SaveStaging staging) {
  auto staged = stage(dir, staging);
  if (auto* error = std::get_if<CommandError>(&staged)) return *error;
  auto [fd, temporary] = std::get<Staged>(std::move(staged));
  auto fail = [&](int error) {
    if (fd >= 0) close(fd);
    if (!temporary.empty()) unlink(temporary.c_str());
    return system_error(error);
  };
  // A file replaced keeps its permissions, as writing over it in place would have.
  struct stat existing {};
  if (lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    fchmod(fd, existing.st_mode & 07777);
  }
  for (size_t written = 0; written < body.size();) {
    const ssize_t n = write(fd, body.data() + written, body.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    written += static_cast<size_t>(n);
  }
  if (temporary.empty()) {
    // Closed (where some file systems report a failed write) before it takes its name, as the
    // named file is; a second descriptor keeps the unnamed file to link, and discards it unlinked.
    const int keeper = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (keeper < 0) return fail(errno);
    const int closed = close(fd);
    fd = -1;
    if (closed != 0) {
      const int error = errno;
      close(keeper);
      return system_error(error);
    }
    auto failed = link_unnamed(keeper, dir, path);
    close(keeper);
    return failed;
  }
  const int closed = close(fd);
  fd = -1;
  if (closed != 0) return fail(errno);
  if (rename(temporary.c_str(), path.c_str()) != 0) return fail(errno);
  return std::nullopt;
}

}  // namespace pictorium
