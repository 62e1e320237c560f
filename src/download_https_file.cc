/*
 * Checks a requested address against the https host allow-list, fetches it through the HTTP
 * client, and passes the body to a worker-pool task that writes it into the Downloads folder.
 * Refusals answer at once, the client's failures answer on the network thread, and the write's
 * outcome answers from the worker task.
 */
#include "download_https_file.h"

#include <filesystem>
#include <system_error>

#include "download_host_allowlist.h"
#include "paths.h"
#include "shell/async.h"
#include "write_file_replacing.h"

namespace pictorium {
namespace {

// Blocking: the worker pool's part of a download.
Result<std::string> save_body(const std::string& filename, const std::string& body) {
  const auto dir = downloads_dir();
  if (!dir) return CommandError{"downloads_dir_unavailable"};
  std::error_code error;
  // An existing folder is not an error; only a failed creation answers, with the system's text.
  std::filesystem::create_directories(*dir, error);
  if (error) return CommandError{error.message()};
  std::string path = *dir + "/" + sanitize_filename(filename);
  // A returned error is the answer; nothing returned means the file was written and its path is
  // the answer.
  if (auto failed = write_file_replacing(*dir, path, body)) return *failed;
  return path;
}

}  // namespace

bool is_supported_remote_url(const WhatwgUrl& url) {
  if (url.scheme != "https" || !url.host) return false;
  for (std::string_view allowed : DOWNLOAD_HOST_ALLOWLIST) {
    // Exact comparison, so a subdomain of an allowed host does not match.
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
      // A final 404, for example, answers "http_404".
      case HttpResponse::Outcome::kBadStatus: return done(CommandError{"http_" + std::to_string(response.status)});
      case HttpResponse::Outcome::kTooLarge: return done(CommandError{"response_too_large"});
      case HttpResponse::Outcome::kClientError: return done(CommandError{std::move(response.error)});
    }
    // The body moves into the task, so the network thread returns without waiting for the disk.
    shell::spawn([filename, body = std::move(response.body), done] { done(save_body(filename, body)); });
  };
  http_get(*url, MAX_DOWNLOAD_BYTES, settings, std::move(fetched));
}

}  // namespace pictorium
