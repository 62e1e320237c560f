// The shell's permission checker over the compiled-in permission set: the host builds it from the
// resolved grant, and the shell asks it about every "plugin:" call.
#pragma once

#include <memory>

#include "capability_grant.h"
#include "shell/access.h"

namespace pictorium {

// Allows "plugin:PLUGIN|COMMAND" exactly when the set holds an allowed entry for that key whose
// origin kind matches the call and whose window or web-view patterns match the calling label, and
// no denied entry for the key matches the call's origin kind. Immutable after construction, so
// safe to call from any thread.
std::unique_ptr<shell::PermissionChecker> make_permission_checker(ResolvedPermissionSet set);

}  // namespace pictorium
