/*
 * Launches the host as a child process with a throwaway home, and can start a private Xvfb and
 * session bus for it, which report back over a pipe before the host starts. A test then drives the
 * host over a Unix socket in that home: the host connects once, and each request is a JSON line
 * carrying an id that the matching reply echoes. A background thread collects the host's stderr.
 * This process becomes a child subreaper and records the exit status of every child it reaps in
 * one shared map. The destructor ends the host, whatever it left behind and its servers, but
 * spares the processes that other live Apps started.
 */
#include "app_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

// environment_for copies this process's environment from here, so the children inherit it,
// including variables a test has unset.
extern char** environ;

namespace pictorium::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Exit statuses of every child reaped so far, by pid. This process is a child subreaper, so the
// host's own children come here when it ends; they are reaped too, so none stays a zombie.
std::map<pid_t, int>& reaped() {
  // A function-local static, shared by every App, that outlives any single one; a status stays
  // here after its process is reaped.
  static std::map<pid_t, int> statuses;
  return statuses;
}

// Collects every child that has already ended without blocking. A normal exit keeps its code, and
// a signal becomes 128 plus its number: SIGKILL (9) gives 137.
void reap_children() {
  int status = 0;
  for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
    reaped()[pid] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
}

// Reaps first, so a child that has just ended is seen. nullopt means the pid is still running or
// was never reaped here.
std::optional<int> exit_status(pid_t pid) {
  reap_children();
  const auto found = reaped().find(pid);
  if (found == reaped().end()) return std::nullopt;
  return found->second;
}

// The processes each live App started itself (its host, X server and session bus). Apps may run
// side by side (a second launch into another's session): one never waits for or ends another's.
std::map<const App*, std::set<pid_t>>& started_by_apps() {
  // Filled by launch and erased by the destructor, keyed by the App's address.
  static std::map<const App*, std::set<pid_t>> started;
  return started;
}

// The pids whose parent is this process, from /proc.
std::set<pid_t> live_children() {
  // Zombies are left out because reap_children collects them. An entry that vanishes between the
  // listing and the read fails getline and is skipped.
  std::set<pid_t> children;
  const pid_t self = getpid();
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: comm may hold spaces, so read after the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    // Skipping ") " starts at the state field: "123 (my app) S 1 ..." leaves "S 1 ...", so state
    // is 'S' and ppid is 1.
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == self && state != 'Z') children.insert(static_cast<pid_t>(std::stol(name)));
  }
  return children;
}

// Wraps the text in single quotes and turns each embedded quote into '\'', so it's becomes
// 'it'\''s' and the shell sees it literally.
std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Runs the command through the shell and reads its stdout until EOF; the result is "" if popen
// fails.
std::string run_capture(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}

// The order is inherited environment, then overrides, then removals, so a key that is both
// overridden and removed ends up absent. WAYLAND_DISPLAY is always dropped, and the result comes
// out sorted by name.
std::vector<std::string> environment_for(const std::map<std::string, std::string>& overrides,
                                         const std::vector<std::string>& removed = {}) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  env.erase("WAYLAND_DISPLAY");
  for (const auto& [key, value] : overrides) env[key] = value;
  for (const auto& key : removed) env.erase(key);
  std::vector<std::string> flat;
  for (const auto& [key, value] : env) flat.push_back(key + "=" + value);
  return flat;
}

// The pointer arrays are built before fork and point into the caller's strings, which live until
// the exec. Any failure in the child before exec ends it with 127, and wait_exit reports that
// status.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int stdout_fd, int stderr_fd,
            int keep_fd = -1, const fs::path& working_dir = {}, std::optional<unsigned long> file_size_limit = {}) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (stdout_fd >= 0) dup2(stdout_fd, 1);
    if (stderr_fd >= 0) dup2(stderr_fd, 2);
    const int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    // Nothing of the test's own descriptors leaks into the host, except the one asked for.
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != keep_fd) close(fd);
    }
    if (!working_dir.empty() && chdir(working_dir.c_str()) != 0) _exit(127);
    if (file_size_limit) {
      // A zero core limit means the SIGXFSZ kill leaves no core file in the working folder.
      const rlimit size{*file_size_limit, *file_size_limit}, none{0, 0};
      if (setrlimit(RLIMIT_FSIZE, &size) != 0 || setrlimit(RLIMIT_CORE, &none) != 0) _exit(127);
    }
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  return pid;
}

}  // namespace

namespace {

// Starts a server that writes one line to a descriptor it is given on its command line
// (`argv_for(fd)`) once it accepts connections; answers its pid and that line ("" when none came).
std::pair<pid_t, std::string> start_server(const std::function<std::vector<std::string>(int fd)>& argv_for) {
  // Both ends start close-on-exec, and then only the write end is cleared so the server inherits
  // it; spawn keeps it open as keep_fd. The parent closes its copy so that a server which dies
  // without writing gives EOF instead of a hang. The line is read one byte at a time and ends at a
  // newline, EOF, a read error or 20 s; POLLHUP is also read so that EOF breaks the loop.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  fcntl(fds[1], F_SETFD, 0);
  const pid_t pid = spawn(argv_for(fds[1]), environment_for({}), -1, -1, fds[1]);
  close(fds[1]);
  std::string line;
  pollfd p{fds[0], POLLIN, 0};
  const auto deadline = Clock::now() + 20s;
  char c;
  while (Clock::now() < deadline && poll(&p, 1, 200) >= 0) {
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    line += c;
  }
  close(fds[0]);
  return {pid, line};
}

}  // namespace

// The display number arrives as a line, so "5" becomes ":5". -noreset keeps the server up when its
// last client disconnects, and -nolisten tcp leaves only local connections.
void App::start_display() {
  // -displayfd writes the display number it chose.
  const auto [pid, number] = start_server([](int fd) -> std::vector<std::string> {
    return {"Xvfb", "-displayfd", std::to_string(fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"};
  });
  xvfb_pid_ = pid;
  // The pid is stored before the check, so the destructor of the half-built App, run as the
  // exception leaves launch, still ends the server.
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  display_ = ":" + number;
}

// --print-address writes the bus address as one line on the given descriptor; --nofork keeps the
// daemon a direct child, so its pid is the one to end.
void App::start_session_bus() {
  const auto [pid, address] = start_server([](int fd) -> std::vector<std::string> {
    return {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=" + std::to_string(fd)};
  });
  bus_pid_ = pid;
  if (address.empty()) throw std::runtime_error("the session bus did not start");
  bus_address_ = address;
}

// Order matters: the home, then the display and bus, then the control socket listening before the
// host starts, then the spawn, then the stderr reader.
std::unique_ptr<App> App::launch(LaunchOptions options) {
  std::unique_ptr<App> app(new App);
  // The host's children are reparented here when it ends, so a test can see whether any is left.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  // Only a home made here is removed by the destructor; a home passed in is left in place.
  app->own_home_ = options.home.empty();
  app->home_ = app->own_home_ ? make_temp_dir("pictorium-home-") : options.home;
  for (const char* sub : {".local/share", ".config", ".cache"}) fs::create_directories(app->home_ / sub);

  // A guest reuses the other app's display and bus address but starts no servers. Its xvfb_pid_
  // and bus_pid_ stay -1, so its destructor ends neither.
  if (options.same_session_as) {
    app->guest_ = true;
    app->display_ = options.same_session_as->display_;
    app->bus_address_ = options.same_session_as->bus_address_;
  } else {
    if (options.own_display) {
      app->start_display();
    } else {
      // Without a private display, the host uses this process's DISPLAY, or "" when there is none.
      const char* display = std::getenv("DISPLAY");
      app->display_ = display ? display : "";
    }
    if (options.session_bus) app->start_session_bus();
  }

  app->control_path_ = app->home_ / "control.sock";
  // bind fails if the socket file already exists, so it is removed first.
  unlink(app->control_path_.c_str());  // left by an earlier run in the same home
  app->listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, app->control_path_.c_str(), sizeof address.sun_path - 1);
  if (bind(app->listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(app->listen_fd_, 1) != 0) {
    throw std::runtime_error("cannot listen on " + app->control_path_.string());
  }

  std::string seams;
  // The switches are joined with commas: {"a", "b"} becomes "a,b".
  for (const auto& s : options.seams) seams += (seams.empty() ? "" : ",") + s;
  std::map<std::string, std::string> env{
      {"HOME", app->home_.string()},
      {"XDG_DATA_HOME", (app->home_ / ".local/share").string()},
      {"XDG_CONFIG_HOME", (app->home_ / ".config").string()},
      {"XDG_CACHE_HOME", (app->home_ / ".cache").string()},
      {"DISPLAY", app->display_},
      {"GDK_BACKEND", "x11"},
      {"PICTORIUM_TEST_CONTROL", app->control_path_.string()},
      {"PICTORIUM_TEST_SEAMS", seams},
  };
  // Applied after the defaults, so a test can replace HOME, DISPLAY or any other variable set
  // above.
  for (const auto& [key, value] : options.env) env[key] = value;
  if (!app->bus_address_.empty()) {
    env["DBUS_SESSION_BUS_ADDRESS"] = app->bus_address_;
  } else {
    // No bus: none at the runtime folder's usual socket, and no dbus-launch to autolaunch one
    // (which would start daemons that outlive the app).
    options.unset_env.emplace_back("DBUS_SESSION_BUS_ADDRESS");
    const fs::path runtime = app->home_ / "runtime", bin = app->home_ / "no-bus-bin";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    fs::create_directories(bin);
    std::ofstream(bin / "dbus-launch") << "#!/bin/sh\nexit 1\n";
    fs::permissions(bin / "dbus-launch", fs::perms::owner_all);
    env["XDG_RUNTIME_DIR"] = runtime.string();
    const char* path = std::getenv("PATH");
    // The stub folder goes before the PATH from options.env if given, otherwise this process's
    // PATH, otherwise "/usr/bin:/bin".
    env["PATH"] = bin.string() + ":" + (env.contains("PATH") ? env["PATH"] : path ? path : "/usr/bin:/bin");
  }

  std::vector<std::string> argv;
  argv.push_back(options.executable.empty() ? std::string(PICTORIUM_TEST_HOST) : options.executable.string());
  argv.insert(argv.end(), options.args.begin(), options.args.end());

  // dup2 in spawn puts the write end on fd 2 without close-on-exec. The parent then closes its own
  // copy, so the reader sees EOF only after the host and every descendant holding it have closed
  // it.
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  app->pid_ = spawn(argv, environment_for(env, options.unset_env), -1, err[1], -1, options.working_dir,
                    options.file_size_limit);
  close(err[1]);
  // Servers that were never started record -1 here, which matches no real process.
  started_by_apps()[app.get()] = {app->pid_, app->xvfb_pid_, app->bus_pid_};
  app->stderr_fd_ = err[0];
  App* self = app.get();
  // Appends under the mutex until EOF or a read error. self stays valid because the destructor
  // joins this thread before the App goes away.
  app->stderr_reader_ = std::thread([self] {
    char buffer[4096];
    for (ssize_t n; (n = read(self->stderr_fd_, buffer, sizeof buffer)) > 0;) {
      std::lock_guard lock(self->stderr_mutex_);
      self->stderr_.append(buffer, static_cast<std::size_t>(n));
    }
  });
  return app;
}

// SIGTERM gets 5 s, then SIGKILL gets 5 s more.
App::~App() {
  if (running()) {
    kill(pid_, SIGTERM);
    if (wait_exit(5s) == -1) {
      kill(pid_, SIGKILL);
      wait_exit(5s);
    }
  }
  // The host's children may hold the stderr pipe open; stop them before waiting for its end. In
  // another app's session, the processes its bus started are that app's to end.
  if (!guest_) {
    // Waits up to 5 s for the host's leftover children to end, then sends SIGKILL to any that
    // remain, except this app's servers and processes that other live apps started.
    wait_no_children_left(5s);
    const std::set<pid_t> spared = others_and_servers();
    for (pid_t child : live_children()) {
      if (!spared.contains(child)) kill(child, SIGKILL);
    }
  }
  // Erased before the servers are ended, so apps launched later no longer spare this app's pids.
  started_by_apps().erase(this);
  // A server that was never started or has already been reaped is skipped; the others get SIGTERM
  // and up to 5 s, with no SIGKILL.
  for (const pid_t server : {xvfb_pid_, bus_pid_}) {
    if (server <= 0 || exit_status(server)) continue;
    kill(server, SIGTERM);
    const auto deadline = Clock::now() + 5s;
    while (!exit_status(server) && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  }
  // The reader is joined before the descriptor is closed, so it never reads from a closed or
  // reused fd.
  if (stderr_reader_.joinable()) {
    shutdown(stderr_fd_, SHUT_RDWR);
    stderr_reader_.join();
  }
  if (stderr_fd_ >= 0) close(stderr_fd_);
  if (control_fd_ >= 0) close(control_fd_);
  if (listen_fd_ >= 0) close(listen_fd_);
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (own_home_) fs::remove_all(home_, ignored);
}

// The host reads the settings as one JSON object from PICTORIUM_TEST_DOWNLOADS, and only when the
// switch is present.
void use_loopback_downloads(LaunchOptions& options, const HttpClientSettings& settings) {
  options.seams.push_back("loopback-downloads");
  options.env["PICTORIUM_TEST_DOWNLOADS"] = Json{{"resolve_overrides", settings.resolve_overrides},
                                                 {"ca_file", settings.ca_file},
                                                 {"connect_timeout_seconds", settings.connect_timeout_seconds},
                                                 {"low_speed_seconds", settings.low_speed_seconds}}
                                                .dump();
}

fs::path data_dir_in(const fs::path& home) { return home / ".local/share/com.corvane.pictorium"; }

fs::path preference_file(const fs::path& home) { return data_dir_in(home) / "pictorium-store.json"; }

// The file is parsed with exceptions off, so a missing or half-written file yields a value that is
// not an object; that case, or an object without the key, gives null.
Json stored_preference(const fs::path& home, std::string_view key) {
  const Json file = Json::parse(read_text(preference_file(home)), nullptr, false);
  const auto found = file.is_object() ? file.find(key) : file.end();
  return file.is_object() && found != file.end() ? *found : Json();
}

fs::path App::data_dir() const { return data_dir_in(home_); }

// False before the spawn (pid_ is -1) and once the host has been reaped.
bool App::running() { return pid_ > 0 && !exit_status(pid_); }

// Accepts the host's single connection once and reuses it afterwards. Polling runs in 100 ms steps
// and gives up early if the host ends before connecting.
bool App::connect_control(std::chrono::milliseconds timeout) {
  if (control_fd_ >= 0) return true;
  pollfd p{listen_fd_, POLLIN, 0};
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline && running()) {
    if (poll(&p, 1, 100) > 0) {
      control_fd_ = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      return control_fd_ >= 0;
    }
  }
  return false;
}

// The timeout covers both the connect and the reply, from the same start. Lines whose id does not
// match, or that don't parse, are dropped, while unread bytes stay buffered for the next call:
// with id 3 waiting, "{id:2}\n{id:3}\n" drops the first line and returns the second. MSG_NOSIGNAL
// turns a closed socket into an error instead of SIGPIPE.
std::optional<Json> App::request(Json message, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  if (!connect_control(timeout)) return std::nullopt;
  const long id = next_id_++;
  message["id"] = id;
  const std::string line = message.dump() + "\n";
  if (send(control_fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
    return std::nullopt;
  }
  pollfd p{control_fd_, POLLIN, 0};
  while (Clock::now() < deadline) {
    for (std::size_t nl; (nl = control_buffer_.find('\n')) != std::string::npos;) {
      Json reply = Json::parse(control_buffer_.substr(0, nl), nullptr, false);
      control_buffer_.erase(0, nl + 1);
      if (reply.is_object() && reply.value("id", -1L) == id) return reply;
    }
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[65536];
    const ssize_t n = read(control_fd_, buffer, sizeof buffer);
    // EOF or a read error means the host closed the channel, so no reply can come.
    if (n <= 0) return std::nullopt;
    control_buffer_.append(buffer, static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

// No reply gives "no answer from the host"; a reply that is not ok passes on the host's error, or
// "?" when it has none.
EvalResult App::try_eval(std::string_view body, std::chrono::milliseconds timeout) {
  const auto reply = request({{"eval", std::string(body)}}, timeout);
  if (!reply) return {false, nullptr, "no answer from the host"};
  if (reply->value("ok", false)) return {true, reply->value("value", Json()), {}};
  return {false, nullptr, reply->value("error", std::string("?"))};
}

// On failure it records a non-fatal failure and returns null, so the test goes on.
Json App::eval(std::string_view body, std::chrono::milliseconds timeout) {
  auto result = try_eval(body, timeout);
  if (!result.ok) ADD_FAILURE() << "script failed: " << result.error << "\n  script: " << body;
  return result.value;
}

// The rejection is caught inside the page, so a failing command returns an object instead of
// failing eval. A thrown value without a message is stringified.
Json App::invoke(std::string_view name, const Json& args, std::chrono::milliseconds timeout) {
  return eval("try { return {ok: true, value: await window.__PICTORIUM_IPC__.invoke(" + Json(name).dump() + ", " +
                  args.dump() + ")}; } catch (e) {"
                  " return {ok: false, error: String(e && e.message !== undefined ? e.message : e)}; }",
              timeout);
}

// Null both when the host does not answer and when it answers not ok.
Json App::menu_bar(std::chrono::milliseconds timeout) {
  const auto reply = request({{"menus", true}}, timeout);
  return reply && reply->value("ok", false) ? reply->value("value", Json()) : Json();
}

Json App::tooltip(std::chrono::milliseconds timeout) {
  const auto reply = request({{"tooltip", true}}, timeout);
  return reply && reply->value("ok", false) ? reply->value("value", Json()) : Json();
}

// window_id can wait up to 30 s, and it gives 0 when no window appears.
void App::move_pointer(int x, int y) {
  x_command("xdotool mousemove --window " + std::to_string(window_id()) + " " + std::to_string(x) + " " +
            std::to_string(y));
}

bool App::route_web_requests(const std::string& proxy_url) {
  const auto reply = request({{"route_web", proxy_url}}, 20s);
  if (reply && reply->value("ok", false)) return true;
  ADD_FAILURE() << "route_web_requests: " << (reply ? reply->value("error", std::string("?")) : "no answer from the host");
  return false;
}

// Each attempt gets only the time that is left, and polling stops as soon as the host ends. A
// script error counts as not yet.
bool App::wait_for(std::string_view body, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline && running()) {
    const auto result = try_eval(body, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    if (result.ok && result.value == true) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Waiting two animation frames makes sure at least one frame was painted after the root got
// content.
bool App::wait_for_page(std::chrono::milliseconds timeout) {
  return wait_for(
      "const root = document.getElementById('root');"
      "if (document.readyState !== 'complete' || !root || root.childElementCount === 0) return false;"
      "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));"
      "return true;",
      timeout);
}

// The command's stderr is discarded, and the display is quoted for the shell.
std::string App::x_command(const std::string& command) {
  return run_capture("DISPLAY=" + shell_quote(display_) + " " + command + " 2>/dev/null");
}

// Searches by the host's pid and the exact title; stoul reads the first id and stops at the
// newline if several match. Retries every 50 ms.
unsigned long App::window_id(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // Only the host's own window: another app may share the display.
  while (Clock::now() < deadline && running()) {
    const std::string out =
        x_command("xdotool search --onlyvisible --pid " + std::to_string(pid_) + " --name '^Pictorium$'");
    if (!out.empty()) return std::stoul(out);
    std::this_thread::sleep_for(50ms);
  }
  return 0;
}

// The window.__toasts guard installs the observer only once per page. A text is recorded when it
// differs from the one shown just before, so the same toast shown again after it went away is
// recorded twice.
void App::record_toasts() {
  eval(
      "if (!window.__toasts) {"
      "  const shown = (window.__toasts = []);"
      "  let current = null;"
      "  new MutationObserver(() => {"
      "    const text = document.querySelector('.toast')?.textContent ?? null;"
      "    if (text !== null && text !== current) shown.push(text);"
      "    current = text;"
      "  }).observe(document, { childList: true, subtree: true, characterData: true });"
      "}"
      "return null;");
}

bool App::wait_for_toast(std::string_view text, std::chrono::milliseconds timeout) {
  return wait_for("return (window.__toasts ?? []).includes(" + Json(std::string(text)).dump() + ");", timeout);
}

// timeout 30 bounds an xdotool wait that could otherwise block forever.
void App::key(std::string_view keys) {
  const unsigned long id = window_id();
  // Without --sync the keys can arrive before the focus has moved, and go nowhere.
  x_command("timeout 30 xdotool windowfocus --sync " + std::to_string(id));
  x_command("xdotool key --clearmodifiers " + shell_quote(keys));
}

std::string App::clipboard_text() { return x_command("timeout 30 xclip -o -selection clipboard"); }

// ImageMagick's import captures the window. The result is true only when a non-empty file exists;
// with no window it returns false without running anything.
bool App::screenshot(const fs::path& png) {
  const unsigned long id = window_id();
  if (id == 0) return false;
  x_command("import -window " + std::to_string(id) + " " + shell_quote("png:" + png.string()));
  return fs::exists(png) && fs::file_size(png) > 0;
}

// The request's reply is ignored; the exit status comes from wait_exit, which still waits even if
// the host never answered.
int App::quit(std::chrono::milliseconds timeout) {
  request({{"quit", true}}, timeout);
  return wait_exit(timeout);
}

// Polls every 10 ms; each pass reaps through exit_status.
int App::wait_exit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (auto status = exit_status(pid_)) return *status;
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(10ms);
  }
}

// This app's own X server and bus, plus every process that other live apps started.
std::set<pid_t> App::others_and_servers() const {
  std::set<pid_t> pids = {xvfb_pid_, bus_pid_};
  for (const auto& [app, started] : started_by_apps()) {
    if (app != this) pids.insert(started.begin(), started.end());
  }
  return pids;
}

// Acts only once the host has ended, and only on a bus this app started that is still alive.
void App::end_session_bus() {
  if (bus_pid_ <= 0 || running() || exit_status(bus_pid_)) return;
  kill(bus_pid_, SIGTERM);
  const auto deadline = Clock::now() + 5s;
  while (!exit_status(bus_pid_) && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
}

// The bus is ended first, since it and the services it started are children too; otherwise they
// would keep the loop waiting.
bool App::wait_no_children_left(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  end_session_bus();
  for (;;) {
    reap_children();
    auto children = live_children();
    for (const pid_t spared : others_and_servers()) children.erase(spared);
    if (children.empty()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

// Returns a copy taken under the lock while the reader may still be appending.
std::string App::stderr_text() {
  std::lock_guard lock(stderr_mutex_);
  return stderr_;
}

}  // namespace pictorium::test
