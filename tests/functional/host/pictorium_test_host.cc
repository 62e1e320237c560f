// The test build of the host: the real start-up (run_with, the same builder, dispatcher and
// context) plus a control channel that functional tests drive through tests/functional/support.
//
// Environment (read by this test build only; the production host reads none):
//   PICTORIUM_TEST_CONTROL  a Unix socket path to connect to; newline-delimited JSON requests
//                           {"id":N,"eval":"<async function body>"}, {"id":N,"menus":true} (the
//                           menu bar, see shell::test_support::menu_bar), {"id":N,"tooltip":true}
//                           (see shell::test_support::tooltip), {"id":N,"route_web":"<proxy URL>"}
//                           (the web view's requests through that proxy, TLS errors ignored) or
//                           {"id":N,"quit":true}, answered {"id":N,"ok":bool,"value":<json>|"error":"<text>"}.
//   PICTORIUM_TEST_SEAMS    comma-separated switches:
//                           fail-context   building the context throws: start-up reports the
//                                          thread's failure and exits 101
//                           fail-facility  a facility fails to initialise: the shell's build
//                                          fails and start-up exits 101 naming it
//                           no-thread      the start-up thread asks for a stack too large to
//                                          create: start-up exits 101 with the system's error
//                           no-store-grant the window's grant without the store facility's
//                           account-home   the user database's home of the account replaced by
//                                          PICTORIUM_TEST_ACCOUNT_HOME (unset: no entry)
//                           loopback-downloads  download_https_file with the HTTP client settings
//                                          of PICTORIUM_TEST_DOWNLOADS, a JSON object
//                                          {"resolve_overrides":["host:port:address",...],
//                                           "ca_file":"...","connect_timeout_seconds":N,
//                                           "low_speed_seconds":N} (absent keys keep the defaults)
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app_context.h"
#include "capability_grant.h"
#include "dispatch_command.h"
#include "lib.h"
#include "permission_checker.h"
#include "shell/async.h"
#include "test_support.h"

namespace {

using nlohmann::json;

std::set<std::string> seams_from_env() {
  std::set<std::string> seams;
  const char* text = std::getenv("PICTORIUM_TEST_SEAMS");
  std::stringstream in(text ? text : "");
  for (std::string item; std::getline(in, item, ',');) {
    if (!item.empty()) seams.insert(item);
  }
  return seams;
}

// What the loopback-downloads switch gives the download: a loopback server's names and test CA.
// Without them the allow-listed names would go to the system's resolver, so a missing or
// malformed variable stops the test host instead.
pictorium::HttpClientSettings download_settings_from_env() {
  pictorium::HttpClientSettings settings;
  const char* text = std::getenv("PICTORIUM_TEST_DOWNLOADS");
  const json given = json::parse(text ? text : "", nullptr, false);
  if (!given.is_object()) {
    std::fputs("loopback-downloads: PICTORIUM_TEST_DOWNLOADS is not a JSON object\n", stderr);
    std::exit(2);
  }
  settings.resolve_overrides = given.value("resolve_overrides", settings.resolve_overrides);
  settings.ca_file = given.value("ca_file", settings.ca_file);
  settings.connect_timeout_seconds = given.value("connect_timeout_seconds", settings.connect_timeout_seconds);
  settings.low_speed_seconds = given.value("low_speed_seconds", settings.low_speed_seconds);
  return settings;
}

class FailingFacility final : public shell::Facility {
 public:
  std::string name() const override { return "failing"; }
  std::optional<std::string> initialise(const shell::AppInfo&) override { return "refused by the test seam"; }
  void handle(const std::string&, shell::CommandCall call) override { call.responder.reject("unreachable"); }
};

class ControlChannel {
 public:
  explicit ControlChannel(int fd) : fd_(fd) {}

  void serve() {
    std::string buffer;
    char chunk[4096];
    for (;;) {
      const ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) return;  // the test went away; the app runs on until it is quit or killed
      buffer.append(chunk, static_cast<std::size_t>(n));
      for (std::size_t nl; (nl = buffer.find('\n')) != std::string::npos;) {
        handle(json::parse(buffer.substr(0, nl), nullptr, false));
        buffer.erase(0, nl + 1);
      }
    }
  }

 private:
  void handle(const json& request) {
    if (!request.is_object()) return;
    const json id = request.value("id", json());
    if (request.contains("eval") && request["eval"].is_string()) {
      shell::run_on_main([this, id, body = request["eval"].get<std::string>()] {
        shell::test_support::evaluate(body, [this, id](bool ok, std::string result) {
          json reply{{"id", id}, {"ok", ok}};
          if (ok) {
            reply["value"] = json::parse(result, nullptr, false);
          } else {
            reply["error"] = result;
          }
          send(reply);
        });
      });
    } else if (request.value("menus", false)) {
      shell::run_on_main([this, id] {
        send({{"id", id}, {"ok", true}, {"value", json::parse(shell::test_support::menu_bar())}});
      });
    } else if (request.value("tooltip", false)) {
      shell::run_on_main([this, id] {
        send({{"id", id}, {"ok", true}, {"value", json::parse(shell::test_support::tooltip())}});
      });
    } else if (request.contains("route_web") && request["route_web"].is_string()) {
      shell::run_on_main([this, id, proxy = request["route_web"].get<std::string>()] {
        const std::string error = shell::test_support::route_web_requests(proxy);
        if (error.empty()) {
          send({{"id", id}, {"ok", true}, {"value", nullptr}});
        } else {
          send({{"id", id}, {"ok", false}, {"error", error}});
        }
      });
    } else if (request.value("quit", false)) {
      shell::run_on_main([this, id] {
        send({{"id", id}, {"ok", true}, {"value", nullptr}});
        shell::test_support::quit();
      });
    }
  }

  void send(const json& reply) {
    const std::string line = reply.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    std::lock_guard lock(mutex_);
    for (std::size_t done = 0; done < line.size();) {
      const ssize_t n = write(fd_, line.data() + done, line.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  int fd_;
  std::mutex mutex_;
};

void start_control_channel() {
  const char* path = std::getenv("PICTORIUM_TEST_CONTROL");
  if (!path || !*path) return;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
  // Lives as long as the process: never joined, never destroyed.
  std::thread([channel = new ControlChannel(fd)] { channel->serve(); }).detach();
}

}  // namespace

int main() {
  pictorium::prepare_process();
  const auto seams = seams_from_env();
  start_control_channel();

  pictorium::detail::StartupSeams startup;
  if (seams.contains("fail-context")) {
    startup.build_context = [](pictorium::EmbeddedAssetTable) -> shell::AppContext {
      throw pictorium::AppContextError("invalid version: the test seam");
    };
  }
  if (seams.contains("fail-facility")) {
    startup.customise = [](shell::AppBuilder builder) {
      return std::move(builder).register_facility(std::make_unique<FailingFacility>());
    };
  }
  if (seams.contains("loopback-downloads")) {
    // Start-up has installed dispatch_command before customise runs; this handler replaces it.
    startup.customise = [previous = std::move(startup.customise),
                         settings = download_settings_from_env()](shell::AppBuilder builder) {
      if (previous) builder = previous(std::move(builder));
      return std::move(builder).invoke_handler(pictorium::make_command_dispatcher(settings));
    };
  }
  if (seams.contains("no-store-grant")) {
    startup.build_context = [](pictorium::EmbeddedAssetTable assets) {
      shell::AppContext context = pictorium::build_app_context(assets);
      auto grant = pictorium::main_window_grant();
      std::erase(grant.permissions, "store:default");
      auto set = pictorium::resolve_grant(grant, pictorium::build_manifest_table());
      context.permissions =
          pictorium::make_permission_checker(std::get<pictorium::ResolvedPermissionSet>(std::move(set)));
      return context;
    };
  }
  if (seams.contains("account-home")) {
    const char* home = std::getenv("PICTORIUM_TEST_ACCOUNT_HOME");
    shell::test_support::replace_account_home(home ? std::optional<std::string>(home) : std::nullopt);
  }
  if (seams.contains("no-thread")) startup.stack_size = std::numeric_limits<std::size_t>::max() / 2;
  pictorium::detail::run_with(std::move(startup));
  return 0;
}
