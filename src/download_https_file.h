// The command `download_https_file`: saves one allow-listed https file into the Downloads folder.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "command_result.h"
#include "http_client.h"
#include "whatwg_url.h"

namespace pictorium {

// The largest body saved; one byte more answers "response_too_large".
inline constexpr std::size_t MAX_DOWNLOAD_BYTES = 8'388'608;

// The allow-list test on the parsed URL: scheme exactly "https" and a host equal to one of
// DOWNLOAD_HOST_ALLOWLIST. Port, userinfo, path, query and fragment are not looked at.
bool is_supported_remote_url(const WhatwgUrl& url);

using DownloadDone = std::function<void(Result<std::string>)>;

// Starts the download and returns at once; `done` runs exactly once with the saved file's path,
// or "invalid_url", "unsupported_url", "http_<status>", "response_too_large",
// "downloads_dir_unavailable", or the HTTP client's or the system's text. The two refusals answer
// on the calling thread before any traffic; the transfer waits on the HTTP client's network
// thread, which answers the client's outcomes; the folder creation and the write run as a task on
// the worker pool, which answers the rest. `settings` is for tests; the command itself always
// uses the defaults.
void download_https_file(std::string_view url, std::string_view filename, DownloadDone done,
                         const HttpClientSettings& settings = {});

}  // namespace pictorium
