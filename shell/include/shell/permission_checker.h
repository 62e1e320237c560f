// The permission checker built from the compiled-in permission set: the host hands it the manifest
// table and the resolved set, and the shell asks it about every "plugin:" call.
#pragma once

#include <memory>

#include "capability_grant.h"
#include "permission_manifests.h"
#include "shell/access.h"

namespace shell {

// Allows "plugin:PLUGIN|COMMAND" exactly when the set holds an allowed entry for that key whose
// origin kind matches the call and whose window or web-view patterns match the calling label, and
// no denied entry for the key matches the call's origin kind. Immutable after construction, so
// safe to call from any thread.
std::unique_ptr<PermissionChecker> make_permission_checker(pictorium::ManifestTable manifests,
                                                           pictorium::ResolvedPermissionSet set);

}  // namespace shell
