// A facility (plug-in): the page's "plugin:NAME|COMMAND" calls that the permission checker allows
// reach the facility registered under NAME.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "shell/command.h"

namespace shell {

// What a facility may know of the application.
struct AppInfo {
  std::string identifier;    // bundle identifier: "com.corvane.pictorium"
  std::string product_name;  // "Pictorium"
  // $XDG_DATA_HOME/<identifier> (default ~/.local/share/<identifier>, the home being HOME when set,
  // not empty and absolute, else the account's); empty when no absolute folder is known.
  std::filesystem::path data_dir;
};

class Facility {
 public:
  virtual ~Facility() = default;
  // The NAME of "plugin:NAME|COMMAND": "clipboard-manager", "store".
  virtual std::string name() const = 0;
  // Called once on the main thread while the application is built, before any window exists; an
  // error text fails the build (build_and_run answers it).
  virtual std::optional<std::string> initialise(const AppInfo& app) {
    (void)app;
    return std::nullopt;
  }
  // One allowed call, on the main thread. `command` is the part after "|". The facility answers
  // through call.responder, now or later; slow work goes to spawn().
  virtual void handle(const std::string& command, CommandCall call) = 0;
  // Called once on the main thread when the application quits, before the process ends.
  virtual void on_exit() {}
};

}  // namespace shell
