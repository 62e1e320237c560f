// The host's command handler: the page's calls whose name has no "plugin:" prefix.
#pragma once

#include "shell/command.h"

namespace pictorium {

// True when the call is one of the host's commands (it is then answered, now or later); false
// releases the call unanswered and the shell rejects it with "Command NAME not found".
bool dispatch_command(shell::CommandCall call);

}  // namespace pictorium
