// Building and running the application: the builder that the host's start-up configures, and the
// context it hands over.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/access.h"
#include "shell/assets.h"
#include "shell/command.h"
#include "shell/config.h"
#include "shell/facility.h"

namespace shell {

// The exit status of every fatal error, the host's start-up failures included.
inline constexpr int kFatalExitStatus = 101;

// Ends the process at once with kFatalExitStatus after writing `line` to stderr (stdout flushed
// first). No destructors run: the caller may be on any thread, with workers still running.
[[noreturn]] void fatal(const std::string& line);

// The environment for a program this process starts on the user's behalf (the system opener, and
// the browser it may start): this process's environment without the variables the shell set for
// its own rendering where the user had not set them; one the user had set keeps the user's value.
// "NAME=value" entries. Callable from any thread, before or after the application is built.
std::vector<std::string> user_environment();

// What the host builds on its start-up thread and the shell consumes when it builds the app.
struct AppContext {
  AppConfiguration config;
  PackageInformation package;
  WindowIcon default_window_icon;  // 32x32; the windows' default icon
  std::unique_ptr<PermissionChecker> permissions;
  std::unique_ptr<AssetProvider> assets;
};

class AppBuilder {
 public:
  // The shell's defaults: a command handler that handles nothing, and the default menu bar.
  static AppBuilder default_builder();

  AppBuilder(AppBuilder&&) noexcept;
  AppBuilder& operator=(AppBuilder&&) noexcept;
  ~AppBuilder();

  // A facility is registered once; it is initialised when the application is built.
  AppBuilder register_facility(std::unique_ptr<Facility> facility) &&;
  // Replaces (and releases) the command handler held so far.
  AppBuilder invoke_handler(CommandHandler handler) &&;

  // Builds the application from the context and runs the main loop on this thread. When the
  // application quits, it ends the process itself (status 0) after the facilities' on_exit.
  // Returns only when building fails, with the error's description; no window exists then.
  // `on_run_event` is called on the main thread once the main loop runs.
  std::string build_and_run(AppContext context, std::function<void()> on_run_event) &&;

  struct State;

 private:
  explicit AppBuilder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace shell
