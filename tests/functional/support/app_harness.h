// Functional-test harness: launches the test build of the host (tests/functional/host) in a real
// window, with a throwaway HOME and XDG folders, and lets a test drive it. Another executable,
// such as the packaged program, can be launched the same way; without the test build's control
// channel only the X-side helpers (window_id, key, screenshot, x_command) and the exit apply.
//
//   auto app = pictorium::test::App::launch();
//   app->wait_for_page();
//   EXPECT_EQ(app->eval("return document.title"), "Pictorium");
//   EXPECT_EQ(app->quit(), 0);
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "http_client.h"
#include "test_files.h"

namespace pictorium::test {

using namespace std::chrono_literals;
using Json = nlohmann::json;

class App;

struct LaunchOptions {
  std::filesystem::path executable = {};          // empty: the test build of the host
  std::vector<std::string> args = {};             // command-line arguments for the host
  std::vector<std::string> seams = {};            // the test host's switches (PICTORIUM_TEST_SEAMS)
  std::map<std::string, std::string> env = {};    // extra environment, applied last
  std::vector<std::string> unset_env = {};        // variables taken out of the environment after that
  std::filesystem::path working_dir = {};         // empty: the test's own working folder
  std::filesystem::path home = {};                // empty: a fresh folder, removed at the end
  bool own_display = true;                     // a private Xvfb: keys and focus stay ours
  // The app's session bus: one of its own, started for it, so that tests running at the same time
  // never meet on a bus (the application is unique there: a launch would hand over to another
  // test's app). false: no session bus at all, and none GLib could autolaunch.
  bool session_bus = true;
  // Runs the app in another app's desktop session instead, on its X display and session bus (or
  // without a bus, as that app): a second launch by the same user.
  const App* same_session_as = nullptr;
  // RLIMIT_FSIZE of the host (no core file then): a write past it kills the host with SIGXFSZ,
  // a crash in the middle of writing a file.
  std::optional<unsigned long> file_size_limit = {};
};

// The result of evaluating script in the page: the awaited JSON value, or the error's message.
struct EvalResult {
  bool ok = false;
  Json value;
  std::string error;
};

// Sends the test host's downloads to a loopback server: its "loopback-downloads" switch, and the
// client settings (names resolved to loopback, the test CA, time limits) that the switch reads.
void use_loopback_downloads(LaunchOptions& options, const HttpClientSettings& settings);

// The application's data folder, and its preference file in it, for a host launched with `home`.
std::filesystem::path data_dir_in(const std::filesystem::path& home);
std::filesystem::path preference_file(const std::filesystem::path& home);
// The member `key` of that preference file, or null while the file or the key is missing.
Json stored_preference(const std::filesystem::path& home, std::string_view key);

class App {
 public:
  // Starts the host; does not wait for its window (see wait_for_page).
  static std::unique_ptr<App> launch(LaunchOptions options = {});
  ~App();  // ends the host if it still runs, stops its display, removes a throwaway home

  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Evaluates `body` as an async function body in the page's own world (top frame) and answers
  // the awaited result. `eval` records a test failure and answers null when the script throws.
  EvalResult try_eval(std::string_view body, std::chrono::milliseconds timeout = 20s);
  Json eval(std::string_view body, std::chrono::milliseconds timeout = 20s);
  // Calls the command through the page's bridge, as the page does, and answers
  // {"ok": true, "value": ...} or {"ok": false, "error": "<the rejection's message>"}.
  Json invoke(std::string_view name, const Json& args = Json::object(), std::chrono::milliseconds timeout = 20s);

  // The application's menu bar: [{"label", "items": [{"label", "action", "enabled", "accels"}]}]
  // (null when the host does not answer).
  Json menu_bar(std::chrono::milliseconds timeout = 20s);
  // The window's GTK tooltip: {"shown", "text", "lines", "width", "height"} (null when the host
  // does not answer).
  Json tooltip(std::chrono::milliseconds timeout = 20s);
  // Moves the pointer to (x, y) in the window's coordinates.
  void move_pointer(int x, int y);
  // Sends the web view's requests through the HTTP proxy at `proxy_url` (a loopback server's),
  // with TLS errors ignored, for pages whose remote images a test serves. After wait_for_page.
  bool route_web_requests(const std::string& proxy_url);

  // Polls `body` (an async function body) until it answers true; false on timeout.
  bool wait_for(std::string_view body, std::chrono::milliseconds timeout = 30s);
  // Waits until the page's root element has content and a frame has been painted since.
  bool wait_for_page(std::chrono::milliseconds timeout = 60s);

  // Starts recording, inside the page, every text the toast shows; call before the action whose
  // toast a test waits for. The toast goes 1,600ms after it shows, so on a busy machine polling
  // for the element itself can miss it.
  void record_toasts();
  // Waits until the recorded toasts include `text`; false on timeout.
  bool wait_for_toast(std::string_view text, std::chrono::milliseconds timeout = 30s);

  // The X window of "Pictorium" (0 when none appears in time).
  unsigned long window_id(std::chrono::milliseconds timeout = 30s);
  // Gives the window the keyboard focus, waits until it has it, then sends keys (xdotool syntax,
  // e.g. "ctrl+q").
  void key(std::string_view keys);
  // The text of the X clipboard as another application reads it ("" when none is served in time).
  std::string clipboard_text();
  // A PNG of the window.
  bool screenshot(const std::filesystem::path& png);
  // Runs a command with this app's DISPLAY, answering its standard output (e.g. xwininfo, xprop).
  std::string x_command(const std::string& command);

  // Quits through the menu's Quit action and answers the exit status (-1 if it did not end).
  int quit(std::chrono::milliseconds timeout = 30s);
  // Waits for the host to end by itself; the exit status, or -1 on timeout. 128+N for signal N.
  int wait_exit(std::chrono::milliseconds timeout = 30s);
  bool running();
  // After the host ended: ends its session bus, as a session ends with its last program (the
  // services the bus started for the app, such as the accessibility bus, end with it), then waits
  // until none of the host's child processes is left (those of another App still alive are not
  // counted).
  bool wait_no_children_left(std::chrono::milliseconds timeout = 15s);

  std::string stderr_text();
  pid_t pid() const { return pid_; }
  const std::filesystem::path& home() const { return home_; }
  const std::string& display() const { return display_; }
  // XDG_DATA_HOME/com.corvane.pictorium: the app's data folder.
  std::filesystem::path data_dir() const;

 private:
  App() = default;
  bool connect_control(std::chrono::milliseconds timeout);
  std::optional<Json> request(Json message, std::chrono::milliseconds timeout);
  void start_display();
  void start_session_bus();
  void end_session_bus();
  // This app's X server and bus, and whatever other live Apps started: no child of this app's.
  std::set<pid_t> others_and_servers() const;

  pid_t pid_ = -1;
  pid_t xvfb_pid_ = -1;
  pid_t bus_pid_ = -1;  // the session bus this app started, if any
  std::string bus_address_;
  bool guest_ = false;  // runs in another app's session (same_session_as)
  std::optional<int> status_;
  std::string display_;
  std::filesystem::path home_;
  bool own_home_ = false;
  std::filesystem::path control_path_;
  int listen_fd_ = -1;
  int control_fd_ = -1;
  std::string control_buffer_;
  long next_id_ = 1;
  int stderr_fd_ = -1;
  std::thread stderr_reader_;
  std::mutex stderr_mutex_;
  std::string stderr_;
};

}  // namespace pictorium::test
