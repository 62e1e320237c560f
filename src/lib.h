// Start-up: the spine of the process.
#pragma once

#include <cstddef>
#include <functional>

#include "embedded_asset_table.h"
#include "shell/app.h"

namespace pictorium {

// The first call of main. SIGPIPE is ignored, so that a write to a pipe or socket whose reader has
// gone fails with EPIPE where it is made instead of ending the process. A standard stream the
// process was started without is opened on /dev/null, so that no file opened later takes
// descriptor 0, 1 or 2 and receives what is written to stdout or stderr.
// The main thread is named "main" (else it carries the program's name), so that a thread listing
// tells it from the threads named for their jobs (start-up, the HTTP client).
void prepare_process();

// Builds the application and runs it. Never returns when the application runs: the process ends
// inside the shell's main loop. Every start-up failure is shell::fatal: one line on stderr, status 101.
void run();

inline constexpr std::size_t kStartupStackSize = 8 * 1024 * 1024;

namespace detail {

// The seams a test build of the host uses; run() is run_with({}).
struct StartupSeams {
  // In place of build_app_context (on the start-up thread).
  std::function<shell::AppContext(EmbeddedAssetTable)> build_context = {};
  // Applied to the builder after dispatch_command is installed: a test build's own facilities.
  std::function<shell::AppBuilder(shell::AppBuilder)> customise = {};
  std::size_t stack_size = kStartupStackSize;
};

void run_with(StartupSeams seams);

}  // namespace detail
}  // namespace pictorium
