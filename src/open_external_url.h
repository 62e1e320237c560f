// The command `open_external_url`: hands an http(s) address to the system's opener.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pictorium {

// The opener: "xdg-open" on Linux ("open" there is another program), "open" on macOS. Found
// through PATH.
#ifdef __APPLE__
inline constexpr const char* kSystemOpener = "open";
#else
inline constexpr const char* kSystemOpener = "xdg-open";
#endif

// nullopt on success, else the error string that rejects the page's call.
using OpenOutcome = std::optional<std::string>;

// Unless `url` begins with "https://" or "http://" byte for byte and holds no NUL (which no process
// argument can carry), answers "invalid_url" and starts nothing. Otherwise starts the opener
// directly (no shell) with `url` unchanged as its one argument and no descriptor of ours beyond
// the standard three, in the user's environment (shell::user_environment), and answers once it exits: success for status 0, "open_url_failed" for another status
// or a signal, the system's text when it cannot be started or waited for.
//
// `done` runs exactly once: on the calling thread when no process was started, else on a thread
// of its own that waits for the opener, so the caller (the main loop) never blocks on it.
void open_external_url(std::string_view url, std::function<void(OpenOutcome)> done);

}  // namespace pictorium
