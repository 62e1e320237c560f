#include "download_https_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "download_host_allowlist.h"
#include "paths.h"
#include "shell/async.h"

namespace pictorium {
namespace {

CommandError system_error(int error) { return {std::generic_category().message(error)}; }

// A name inside `dir` that no other save uses: dot-prefixed so file managers hide it meanwhile.
std::string temporary_name(const std::string& dir) {
  unsigned char random[8] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // The kernel always has entropy after boot; the O_EXCL open below still refuses a clash.
    for (auto& b : random) b = static_cast<unsigned char>(std::rand());
  }
  char hex[17];
  for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02x", random[i]);
  return dir + "/.pictorium-download-" + hex + ".part";
}

// Writes `body` whole to a fresh temporary file beside `path`, then renames it over `path`. A
// failure leaves a file already at `path` untouched, a symlink planted at `path` is replaced
// rather than followed, and two saves of one name never mix their bodies. The file is not synced:
// a download lost to a crash is fetched again with one click.
std::optional<CommandError> write_replacing(const std::string& dir, const std::string& path, const std::string& body) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temporary = temporary_name(dir);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return system_error(errno);
  }
  if (fd < 0) return system_error(EEXIST);
  auto fail = [&](int error) {
    if (fd >= 0) close(fd);
    unlink(temporary.c_str());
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
  const int closed = close(fd);
  fd = -1;
  if (closed != 0) return fail(errno);
  if (rename(temporary.c_str(), path.c_str()) != 0) return fail(errno);
  return std::nullopt;
}

// Blocking: the worker pool's part of a download.
Result<std::string> save_body(const std::string& filename, const std::string& body) {
  const auto dir = downloads_dir();
  if (!dir) return CommandError{"downloads_dir_unavailable"};
  std::error_code error;
  std::filesystem::create_directories(*dir, error);
  if (error) return CommandError{error.message()};
  std::string path = *dir + "/" + sanitize_filename(filename);
  if (auto failed = write_replacing(*dir, path, body)) return *failed;
  return path;
}

}  // namespace

bool is_supported_remote_url(const WhatwgUrl& url) {
  if (url.scheme != "https" || !url.host) return false;
  for (std::string_view allowed : DOWNLOAD_HOST_ALLOWLIST) {
    if (*url.host == allowed) return true;
  }
  return false;
}

void download_https_file(std::string_view url_text, std::string_view filename, DownloadDone done,
                         const HttpClientSettings& settings) {
  const auto url = parse_whatwg_url(url_text);
  if (!url) return done(CommandError{"invalid_url"});
  if (!is_supported_remote_url(*url)) return done(CommandError{"unsupported_url"});

  // Runs on the network thread, which must never wait for the disk.
  auto fetched = [filename = std::string(filename), done = std::move(done)](HttpResponse response) {
    switch (response.outcome) {
      case HttpResponse::Outcome::kBody: break;
      case HttpResponse::Outcome::kBadStatus: return done(CommandError{"http_" + std::to_string(response.status)});
      case HttpResponse::Outcome::kTooLarge: return done(CommandError{"response_too_large"});
      case HttpResponse::Outcome::kClientError: return done(CommandError{std::move(response.error)});
    }
    shell::spawn([filename, body = std::move(response.body), done] { done(save_body(filename, body)); });
  };
  http_get(*url, MAX_DOWNLOAD_BYTES, settings, std::move(fetched));
}

}  // namespace pictorium
