// The command `download_https_file`: saves one allow-listed https file into the Downloads folder.
#pragma once

#include <cstddef>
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

// Blocks until the file is saved or the call fails; run it on a worker, never the main thread.
// Answers the saved file's path, or "invalid_url", "unsupported_url", "http_<status>",
// "response_too_large", "downloads_dir_unavailable", or the HTTP client's or the system's text.
// `settings` is for tests; the command itself always uses the defaults.
Result<std::string> download_https_file(std::string_view url, std::string_view filename,
                                        const HttpClientSettings& settings = {});

}  // namespace pictorium
