#include "lib.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "app_context.h"
#include "dispatch_command.h"
#include "shell/clipboard_facility.h"
#include "shell/store_facility.h"

namespace pictorium {
namespace {

// The start-up thread's job, as its name (at most 15 bytes for the kernel).
constexpr char kStartupThreadName[] = "gen-app-context";

// What crosses the start-up thread's join: the table in, the context (or nothing) out.
struct StartupJob {
  std::function<shell::AppContext(EmbeddedAssetTable)> build;
  std::optional<EmbeddedAssetTable> table;
  std::optional<shell::AppContext> context;
};

void* build_context_thread(void* arg) {
  auto* job = static_cast<StartupJob*>(arg);
  pthread_setname_np(pthread_self(), kStartupThreadName);
  try {
    job->context.emplace(job->build(std::move(*job->table)));
  } catch (const std::exception& error) {
    // The thread's own fatal-error report; start-up adds its line after the join.
    std::fprintf(stderr, "thread '%s' failed: %s\n", kStartupThreadName, error.what());
  }
  job->table.reset();
  return nullptr;
}

}  // namespace

void prepare_process() {
  signal(SIGPIPE, SIG_IGN);
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (opened != fd && opened >= 0) {
        dup2(opened, fd);
        close(opened);
      }
    }
  }
  pthread_setname_np(pthread_self(), "main");
}

void run() { detail::run_with({}); }

namespace detail {

void run_with(StartupSeams seams) {
  // The host's whole use of the shell: two facilities and one command handler. A test build's
  // customise comes last, so it sees (and may add to) exactly what the real host registers.
  auto builder = shell::AppBuilder::default_builder();
  builder = std::move(builder).register_facility(shell::make_clipboard_facility());
  builder = std::move(builder).register_facility(shell::make_store_facility());
  builder = std::move(builder).invoke_handler(dispatch_command);
  if (seams.customise) builder = seams.customise(std::move(builder));

  // The context is built on a thread of its own whose stack is set here, not by the main thread's
  // limit (ulimit -s), and joined at once: the table moves in, the context moves out, nothing is
  // shared while it runs. The message names the fixed stack the real host always asks for.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, seams.stack_size);
  StartupJob job{seams.build_context ? seams.build_context : build_app_context, EmbeddedAssetTable::compiled(), {}};
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, build_context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    shell::fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  }
  pthread_join(thread, nullptr);
  // The thread has already written its own line naming the cause; this one says start-up ends.
  if (!job.context) shell::fatal("the generated application context failed during its creation");

  // Returns only when the application could not be built; once it runs, quitting ends the process
  // inside the shell. Nothing is left to do when the main loop starts: the shell opens the window.
  std::string error = std::move(builder).build_and_run(std::move(*job.context), [] {});
  shell::fatal("error while running application: " + error);
}

}  // namespace detail
}  // namespace pictorium
