// The shell consults a PermissionChecker for every "plugin:" call before it reaches a facility.
// The application's own commands (no "plugin:" prefix) go to its command handler unchecked.
#pragma once

#include <string>
#include <string_view>

namespace shell {

class PermissionChecker {
 public:
  virtual ~PermissionChecker() = default;
  // True when "plugin:PLUGIN|COMMAND" may be carried out for a call from the window (and its web
  // view) labelled `window_label`, from a page the shell serves itself (`local_origin`) or from the
  // remote `origin`. Called on the main thread.
  virtual bool allows(std::string_view plugin, std::string_view command, std::string_view window_label,
                      bool local_origin, std::string_view origin) const = 0;
};

// The rejection of a refused call: "Command " + full name + " not allowed by ACL", where the full
// name is the name as the page sent it ("plugin:clipboard-manager|read_image").
std::string command_not_allowed(std::string_view full_name);

}  // namespace shell
