#include "dispatch_command.h"

namespace pictorium {

bool dispatch_command(shell::CommandCall call) {
  (void)call;  // the host's commands are not wired in yet: every name is released
  return false;
}

}  // namespace pictorium
