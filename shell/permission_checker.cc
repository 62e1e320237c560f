#include "shell/permission_checker.h"

#include <string>

namespace shell {
namespace {

class AclChecker final : public PermissionChecker {
 public:
  AclChecker(pictorium::ManifestTable manifests, pictorium::ResolvedPermissionSet set)
      : manifests_(std::move(manifests)), set_(std::move(set)) {}

  bool allows(std::string_view plugin, std::string_view command, std::string_view window_label,
              bool local_origin, std::string_view origin) const override {
    std::string key = "plugin:";
    key.append(plugin).append("|").append(command);
    // Each window has one web view, and both carry the window's label.
    return pictorium::set_allows(
        set_, key, {.window = window_label, .webview = window_label, .local = local_origin, .url = origin});
  }

 private:
  // Kept for the checker's lifetime as the set's source; lookups need only the set.
  pictorium::ManifestTable manifests_;
  pictorium::ResolvedPermissionSet set_;
};

}  // namespace

std::unique_ptr<PermissionChecker> make_permission_checker(pictorium::ManifestTable manifests,
                                                           pictorium::ResolvedPermissionSet set) {
  return std::make_unique<AclChecker>(std::move(manifests), std::move(set));
}

}  // namespace shell
