// The host's command handler: the page's calls whose name has no "plugin:" prefix.
#pragma once

#include "http_client.h"
#include "shell/command.h"

namespace pictorium {

// True when the call is one of the host's commands (it is then answered, now or later); false
// releases the call unanswered and the shell rejects it with "Command NAME not found".
//   download_https_file {url, filename} -> the saved path; started by a task on the worker pool,
//                                          fetched on the HTTP client's network thread, written by
//                                          a task on the worker pool
//   open_external_url {url}             -> null; answered once the system opener exits
bool dispatch_command(shell::CommandCall call);

// dispatch_command with the download's HTTP client settings given. Test builds of the host only:
// they install it in place of dispatch_command to reach a loopback server.
shell::CommandHandler make_command_dispatcher(HttpClientSettings settings);

}  // namespace pictorium
