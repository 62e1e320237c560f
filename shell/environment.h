// The environment variables the shell sets for itself, and the environment it hands to programs
// it starts for the user, which leaves them out.
#pragma once

namespace shell {

// Chooses how this process and the web process draw, through variables the user may already have
// set (theirs win). Call before GTK opens the display; the web process inherits them.
void set_rendering_environment();

}  // namespace shell
