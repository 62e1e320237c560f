// Start-up failures, each in a child process: the exit status and exactly what reaches stderr.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "app_context.h"
#include "lib.h"

namespace pictorium {
namespace {

// status stays -1 when the pipe cannot be made. Otherwise it is the exit code, or 128 plus the
// signal number for a killed child, so SIGABRT (6) gives 134.
struct Outcome {
  int status = -1;
  std::string stderr_text;
};

// Runs start-up with `seams` in a fork and collects its exit status and stderr.
Outcome run_in_child(detail::StartupSeams seams) {
  int err[2];
  if (pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(err[0]);
    // The child's fd 2 now writes into the pipe. _exit skips atexit handlers and stdio flushing,
    // so only what start-up itself wrote arrives.
    dup2(err[1], 2);
    detail::run_with(std::move(seams));
    _exit(0);
  }
  // The parent closes its write end so that read returns 0 once the child's end closes; with it
  // open, the loop below would never end.
  close(err[1]);
  Outcome outcome;
  char buffer[4096];
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) outcome.stderr_text.append(buffer, n);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

class FailingFacility final : public shell::Facility {
 public:
  std::string name() const override { return "failing"; }
  // initialise answers with an error text, or nullopt on success; "no disk" makes building the app
  // fail with that text.
  std::optional<std::string> initialise(const shell::AppInfo&) override { return "no disk"; }
  void handle(const std::string&, shell::CommandCall) override {}
};

TEST(Startup, ContextFailureReportsTheThreadThenOneLineAndExits101) {
  // Only build_context is set; the other seams keep their default values.
  const auto outcome = run_in_child({.build_context = [](EmbeddedAssetTable) -> shell::AppContext {
    throw AppContextError("invalid version: 0.1");
  }});
  EXPECT_EQ(outcome.status, 101);
  EXPECT_EQ(outcome.stderr_text,
            "thread 'gen-app-context' failed: invalid version: 0.1\n"
            "the generated application context failed during its creation\n");
}

TEST(Startup, BuildFailureNamesTheShellErrorAndExits101) {
  const auto outcome = run_in_child({.customise = [](shell::AppBuilder builder) {
    return std::move(builder).register_facility(std::make_unique<FailingFacility>());
  }});
  EXPECT_EQ(outcome.status, 101);
  EXPECT_EQ(outcome.stderr_text, "error while running application: failed to initialise facility `failing`: no disk\n");
}

TEST(Startup, ThreadRefusalExits101WithTheOsError) {
  // No system can give a stack this large, so creating the thread fails. The report still names
  // the 8MiB start-up normally asks for, then the system's error.
  const auto outcome = run_in_child({.stack_size = std::numeric_limits<std::size_t>::max() / 2});
  EXPECT_EQ(outcome.status, 101);
  EXPECT_EQ(outcome.stderr_text.rfind("unable to create thread with 8MiB stack: ", 0), 0u) << outcome.stderr_text;
  // Exactly one newline: the whole report is a single line.
  EXPECT_EQ(std::count(outcome.stderr_text.begin(), outcome.stderr_text.end(), '\n'), 1);
}

TEST(Startup, TheContextIsBuiltOnAThreadWithAnEightMebibyteStack) {
  const auto outcome = run_in_child({.build_context = [](EmbeddedAssetTable) -> shell::AppContext {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    std::size_t stack = 0;
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    // The builder sends its own thread name and stack size out through the error text, which
    // start-up prints after "failed: "; 8388608 bytes is 8 × 1024 × 1024.
    throw AppContextError(std::string(name) + " " + std::to_string(stack));
  }});
  EXPECT_NE(outcome.stderr_text.find("failed: gen-app-context 8388608\n"), std::string::npos) << outcome.stderr_text;
}

}  // namespace
}  // namespace pictorium
