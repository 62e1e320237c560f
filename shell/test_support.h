// For test builds of the host only: a private header of the shell, outside the include folder the
// host codes against, so production code cannot include it (nor link its library).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace shell::test_support {

// Runs `body` as the body of an async function in the page's own world of the window "main" and
// answers the awaited result as JSON text (ok), or the thrown error's message (not ok). An
// undefined result is "null". Fails with "no window" before the window "main" exists. Main thread
// only.
void evaluate(std::string body, std::function<void(bool ok, std::string result)> done);

// Quits the application as the menu's Quit does. Main thread only.
void quit();

// Answers `home` (none: no entry) wherever the shell asks the user database for the account's
// home folder. Call before the application is built.
void replace_account_home(std::optional<std::string> home);

// The application's menu bar as JSON text: an array of menus {"label", "items"}, each item
// {"label", "action" (detailed, as "app.quit"), "enabled" (the action exists and is enabled),
// "accels" (its keys, as "<Control>q")}; sections are flattened. Main thread only.
std::string menu_bar();

// The window's tooltip as JSON text: {"shown", "text", "lines" (as laid out), "width", "height"}
// ("shown" false and nothing else before the first tooltip). Main thread only.
std::string tooltip();

// Sends every request of the web views through the HTTP proxy `proxy_url` and ignores TLS errors,
// so that the page's remote images come from a loopback server with a test certificate. Answers
// an error text, or "" when done. Main thread only; after the window "main" exists.
std::string route_web_requests(const std::string& proxy_url);

}  // namespace shell::test_support
