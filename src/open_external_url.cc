#include "open_external_url.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "shell/app.h"

namespace pictorium {
namespace {

std::string system_text(int error) { return std::generic_category().message(error); }

bool has_web_prefix(std::string_view url) { return url.substr(0, 8) == "https://" || url.substr(0, 7) == "http://"; }

// An argument is a C string: a NUL would cut the address there, and the opener would get another
// address than the one tested.
bool fits_one_argument(std::string_view url) { return url.find('\0') == std::string_view::npos; }

OpenOutcome wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return system_text(errno);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  return "open_url_failed";
}

}  // namespace

void open_external_url(std::string_view url, std::function<void(OpenOutcome)> done) {
  if (!has_web_prefix(url) || !fits_one_argument(url)) {
    done("invalid_url");
    return;
  }
  std::string argument(url);
  char* argv[] = {const_cast<char*>(kSystemOpener), argument.data(), nullptr};
  // The opener starts with no signal blocked and default actions, whatever this thread holds.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // The opener (and the browser it may start) gets the standard streams and nothing else: no
  // socket, pipe or file of ours that someone forgot to mark close-on-exec.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The user's environment, not the rendering settings the shell made for this process: the
  // browser must not start with GL disabled.
  auto environment = shell::user_environment();
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  int error = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (error == 0) error = posix_spawnp(&pid, kSystemOpener, &actions, &attributes, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    done(system_text(error));
    return;
  }
  auto answer = std::make_shared<std::function<void(OpenOutcome)>>(std::move(done));
  try {
    std::thread([pid, answer] { (*answer)(wait_for(pid)); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: wait here rather than leave the opener unreaped and the call unanswered.
    (*answer)(wait_for(pid));
  }
}

}  // namespace pictorium
