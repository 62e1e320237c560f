/*
 * Wraps a resolved permission set in the shell's checker interface: each call builds the key
 * "plugin:PLUGIN|COMMAND" and hands it to set_allows, with the window label, origin kind and
 * origin.
 */
#include "permission_checker.h"

#include <string>

namespace pictorium {
namespace {

class GrantChecker final : public shell::PermissionChecker {
 public:
  explicit GrantChecker(ResolvedPermissionSet set) : set_(std::move(set)) {}

  bool allows(std::string_view plugin, std::string_view command, std::string_view window_label, bool local_origin,
              std::string_view origin) const override {
    // Plugin "a" and command "b" give the key "plugin:a|b"; set_allows receives exactly this
    // string.
    std::string key = "plugin:";
    key.append(plugin).append("|").append(command);
    // Each window has one web view, and both carry the window's label.
    return set_allows(set_, key,
                      {.window = window_label, .webview = window_label, .local = local_origin, .url = origin});
  }

 private:
  ResolvedPermissionSet set_;
};

}  // namespace

std::unique_ptr<shell::PermissionChecker> make_permission_checker(ResolvedPermissionSet set) {
  return std::make_unique<GrantChecker>(std::move(set));
}

}  // namespace pictorium
