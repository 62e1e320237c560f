// Hostile stand-ins for the update service and the optimizer service, in the real window: a
// loopback HTTPS server answers the page's compiled-in service addresses (the web view's requests
// go through its proxy, see tests/README.md) with replies that are huge, inflate without end,
// never come, or redirect to plain http. Each check and run ends with a status in time, the page
// answers the control socket within a second throughout, and the web process stays small.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/app_harness.h"
#include "support/loopback_https_server.h"
#include "support/pointer.h"

namespace pictorium {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::App;
using test::Json;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kMB = 1000 * 1000;

// Host and path of an https address as the services file gives it (no port, no user).
struct Address {
  std::string host;
  std::string path;
};

Address address_of(std::string url) {
  url = url.substr(url.find("://") + 3);
  url = url.substr(0, url.find_first_of("?#"));
  const auto slash = url.find('/');
  Address address{url.substr(0, slash), slash == std::string::npos ? "" : url.substr(slash)};
  while (address.path.ends_with('/')) address.path.pop_back();
  return address;
}

// The two services' addresses, from the file that both builds compiled in.
struct Services {
  Address update;
  Address optimizer;
};

Services compiled_services() {
  const Json services = Json::parse(test::read_text(PICTORIUM_SERVICES_JSON));
  Address update = address_of(services.at("API_BASE_URL").get<std::string>());
  update.path += "/desktop/app/update";
  return {update, address_of(services.at("OPTIMIZER_SERVICE_URL").get<std::string>())};
}

std::string query_encoded(const std::string& text) {
  std::ostringstream out;
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out << c;
    } else {
      out << '%' << "0123456789ABCDEF"[c >> 4] << "0123456789ABCDEF"[c & 15];
    }
  }
  return out.str();
}

// The loopback server's route that answers `before`, `size` bytes of "x", then `after`.
std::string filled(std::int64_t size, const std::string& before, const std::string& after) {
  return "/filled/" + std::to_string(size) + "?before=" + query_encoded(before) + "&after=" + query_encoded(after);
}

// Descendants of `root` whose name is `name` (as /proc shortens it, 15 characters).
std::vector<pid_t> descendants_named(pid_t root, const std::string& name) {
  std::vector<std::pair<pid_t, pid_t>> parents;  // pid, parent
  std::vector<pid_t> named;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string line;
    std::getline(std::ifstream(entry.path() / "stat"), line);
    const auto close = line.rfind(')');
    const auto open = line.find('(');
    if (close == std::string::npos || open == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    parents.emplace_back(std::stoi(pid), parent);
    if (line.substr(open + 1, close - open - 1) == name.substr(0, 15)) named.push_back(std::stoi(pid));
  }
  std::erase_if(named, [&](pid_t pid) {
    for (int depth = 0; pid > 1 && depth < 64; ++depth) {
      const auto found = std::find_if(parents.begin(), parents.end(), [&](const auto& p) { return p.first == pid; });
      if (found == parents.end()) return true;
      if (found->second == root) return false;
      pid = found->second;
    }
    return true;
  });
  return named;
}

// A field of /proc/PID/status in bytes (VmRSS, VmHWM), 0 when unreadable.
std::int64_t status_bytes(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) return std::stoll(line.substr(field.size() + 1)) * 1024;
  }
  return 0;
}

// The web process's resident memory: its size when watching starts, and the most it held since.
class WebProcessMemory {
 public:
  explicit WebProcessMemory(pid_t host) {
    const auto found = descendants_named(host, "WebKitWebProcess");
    if (found.size() == 1) pid_ = found.front();
    start_ = status_bytes(pid_, "VmRSS");
    // Resets the peak, so that VmHWM tells the most held from now on; else the samples must do.
    std::ofstream clear_refs("/proc/" + std::to_string(pid_) + "/clear_refs");
    clear_refs << "5" << std::flush;
    hwm_reset_ = clear_refs.good();
    sample();
  }
  bool found() const { return pid_ > 0 && start_ > 0; }
  void sample() {
    peak_ = std::max(peak_, status_bytes(pid_, "VmRSS"));
    if (hwm_reset_) peak_ = std::max(peak_, status_bytes(pid_, "VmHWM"));
  }
  std::int64_t growth() const { return peak_ - start_; }

 private:
  pid_t pid_ = -1;
  std::int64_t start_ = 0;
  std::int64_t peak_ = 0;
  bool hwm_reset_ = false;
};

// What a wait saw: how long until `done` held, the slowest answer of the page on the way.
struct Watched {
  bool done = false;
  Clock::duration took{};
  Clock::duration slowest_answer{};
  std::int64_t memory_growth = 0;
};

// Script expressions: the update status row's text and the optimizer's message, null while absent.
const std::string kUpdateStatus =
    "([...document.querySelectorAll('.settings-info-list > div')]"
    "  .find((row) => row.children[0].textContent === '更新状态')?.children[1].textContent ?? null)";
const std::string kOptimizerMessage = "(document.querySelector('.optimizer-message')?.textContent ?? null)";
const std::string kCheckButton = "document.querySelector('.settings-actions .secondary-button')";

std::string returning(const std::string& expression) { return "return " + expression + ";"; }

class RemoteServiceLimitsTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      unsetenv(name);
    }
    services_ = compiled_services();
    server_ = std::make_unique<loopback::LoopbackHttpsServer>(
        std::vector<std::string>{services_.update.host, services_.optimizer.host});
    home_ = test::make_temp_dir("pictorium-remote-limits");
    test::LaunchOptions options;
    options.home = home_;
    app_ = App::launch(options);
    ASSERT_TRUE(app_->wait_for_page()) << app_->stderr_text();
    ASSERT_TRUE(app_->route_web_requests(server_->proxy_url()));
  }
  void TearDown() override {
    if (app_) {
      EXPECT_EQ(app_->quit(), 0);
    }
    app_.reset();
    fs::remove_all(home_);
  }

  void open_settings() {
    ASSERT_TRUE(test::click(*app_, "document.querySelector('.settings-fab')"));
    ASSERT_TRUE(app_->wait_for("return document.querySelector('.settings-page') !== null;", 10s));
  }
  // Opens the optimizer page, recording from now on the page's console errors, where a failed run
  // logs its cause.
  void open_optimizer() {
    app_->eval(
        "window.__consoleErrors = [];"
        "const logError = console.error.bind(console);"
        "console.error = (...values) => { window.__consoleErrors.push(values.map(String).join(' ')); "
        "logError(...values); };"
        "return null;");
    ASSERT_TRUE(test::click(*app_, "document.querySelector('.feature-nav .optimizer-tab')"));
    ASSERT_TRUE(app_->wait_for("return document.querySelector('.optimizer-page') !== null;", 10s));
  }
  Json last_console_error() { return app_->eval("return window.__consoleErrors.at(-1) ?? null;"); }

  // Presses "检查更新" and watches until the check has ended. The first check of a run, which
  // starts without a status row.
  Watched check_for_update(Clock::duration limit) {
    EXPECT_EQ(app_->eval(returning(kUpdateStatus)), Json(nullptr));
    return watch([this] { EXPECT_TRUE(test::click(*app_, kCheckButton)); },
                 "const button = " + kCheckButton +
                     ";"
                     "return !button.disabled && button.textContent === '检查更新' && " +
                     kUpdateStatus + " !== null;",
                 limit);
  }

  // Empties the optimizer page ("清空"), types text into its field, presses "优化" and watches until
  // the run has ended with a message or a result.
  Watched optimize(const std::string& text, Clock::duration limit) {
    app_->eval(
        "document.querySelectorAll('.optimizer-actions button')[2].click();"
        "await new Promise((done) => requestAnimationFrame(done));"
        "const field = document.querySelector('.optimizer-field textarea');"
        "Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(field, " +
        Json(text).dump() +
        ");"
        "field.dispatchEvent(new Event('input', { bubbles: true }));"
        "return null;");
    return watch(
        [this] { EXPECT_TRUE(test::click(*app_, "document.querySelector('.optimizer-actions .primary-button')")); },
        "return [...document.querySelectorAll('.optimizer-actions button')].every((b) => !b.disabled) &&"
        "  (document.querySelector('.optimizer-message') !== null || document.querySelector('.optimizer-result') !== "
        "null);",
        limit);
  }

  // Runs `start`, then asks the page `done` over the control socket until it holds or `limit` has
  // passed, timing every answer and following the web process's memory.
  Watched watch(const std::function<void()>& start, const std::string& done, Clock::duration limit) {
    WebProcessMemory memory(app_->pid());
    EXPECT_TRUE(memory.found()) << "no web process under the host";
    Watched watched;
    const auto begin = Clock::now();
    start();
    while (Clock::now() - begin < limit) {
      const auto asked = Clock::now();
      const test::EvalResult answer = app_->try_eval(done, 10s);
      watched.slowest_answer = std::max(watched.slowest_answer, Clock::now() - asked);
      memory.sample();
      if (answer.ok && answer.value == Json(true)) {
        watched.done = true;
        break;
      }
      std::this_thread::sleep_for(100ms);
    }
    watched.took = Clock::now() - begin;
    memory.sample();
    watched.memory_growth = memory.growth();
    return watched;
  }

  static void expect_bounded(const Watched& watched, Clock::duration limit) {
    EXPECT_TRUE(watched.done) << "not ended within " << std::chrono::duration_cast<std::chrono::seconds>(limit).count()
                              << " s";
    EXPECT_LT(watched.took, limit);
    EXPECT_LT(watched.slowest_answer, 1s)
        << "the page took " << std::chrono::duration_cast<std::chrono::milliseconds>(watched.slowest_answer).count()
        << " ms to answer";
    EXPECT_LT(watched.memory_growth, 500 * kMB) << "the web process grew by " << watched.memory_growth / kMB << " MB";
  }

  Services services_;
  std::unique_ptr<loopback::LoopbackHttpsServer> server_;
  fs::path home_;
  std::unique_ptr<App> app_;
};

const std::string kFoundEnvelopeHead =
    R"({"code":0,"msg":"","data":{"hasUpdate":true,"latestVersion":"9.9.9","releaseNotes":")";
const std::string kFoundEnvelopeTail = R"("}})";
const std::string kFoundEnvelope = kFoundEnvelopeHead + "修复若干问题" + kFoundEnvelopeTail;

TEST_F(RemoteServiceLimitsTest, AHundredMegabyteReleaseNotesEndsTheCheckAsTooLarge) {
  server_->route(services_.update.path, filled(100 * kMB, kFoundEnvelopeHead, kFoundEnvelopeTail));
  open_settings();
  const Watched watched = check_for_update(30s);
  expect_bounded(watched, 30s);
  EXPECT_EQ(app_->eval(returning(kUpdateStatus)), Json("response_too_large"));
  EXPECT_EQ(app_->eval("return document.querySelector('.status-pill');"), Json(nullptr));
}

TEST_F(RemoteServiceLimitsTest, AGigabyteGzipBombEndsTheCheckAsTooLarge) {
  server_->route(services_.update.path, "/gzip-zeros/1073741824");
  open_settings();
  const Watched watched = check_for_update(30s);
  expect_bounded(watched, 30s);
  EXPECT_EQ(app_->eval(returning(kUpdateStatus)), Json("response_too_large"));
}

TEST_F(RemoteServiceLimitsTest, AMegabyteMsgShowsCutAndThePageStaysShort) {
  server_->route(services_.update.path, filled(kMB, R"({"code":1,"msg":")", R"("})"));
  open_settings();
  const Watched watched = check_for_update(30s);
  expect_bounded(watched, 30s);
  const Json status = app_->eval(returning(kUpdateStatus));
  ASSERT_TRUE(status.is_string());
  EXPECT_TRUE(status.get<std::string>() == std::string(4000, 'x') + "…")
      << status.get<std::string>().size() << " bytes: " << status.get<std::string>().substr(0, 80);
  EXPECT_LT(app_->eval("return document.querySelector('.settings-page').scrollHeight;").get<int>(), 4000);
}

TEST_F(RemoteServiceLimitsTest, AServiceThatNeverAnswersEndsTheCheckAfterTwentySeconds) {
  server_->route(services_.update.path, "/silent");
  open_settings();
  const Watched watched = check_for_update(30s);
  expect_bounded(watched, 30s);
  EXPECT_GE(watched.took, 19s) << "ended before its time limit";
  EXPECT_EQ(app_->eval(returning(kUpdateStatus)), Json("timeout"));
}

TEST_F(RemoteServiceLimitsTest, ARedirectToPlainHttpIsRefusedAndOneToHttpsFollowed) {
  open_settings();
  // The cleartext host would answer a newer version; the page does not take it.
  server_->serve("/cleartext-update", kFoundEnvelope);
  server_->route(services_.update.path,
                 "/redirect-to?to=" + query_encoded("http://" + services_.update.host + "/cleartext-update"));
  expect_bounded(check_for_update(30s), 30s);
  EXPECT_EQ(app_->eval(returning(kUpdateStatus)), Json("insecure_redirect"));
  EXPECT_EQ(app_->eval("return document.querySelector('.settings-actions .primary-button');"), Json(nullptr));

  server_->serve("/moved-update", kFoundEnvelope);
  server_->route(services_.update.path,
                 "/redirect-to?to=" + query_encoded("https://" + services_.update.host + "/moved-update"));
  ASSERT_TRUE(test::click(*app_, kCheckButton));
  ASSERT_TRUE(app_->wait_for(returning(kUpdateStatus + " === '发现新版本 9.9.9'"), 30s))
      << app_->eval(returning(kUpdateStatus));
  EXPECT_EQ(app_->eval("return document.querySelector('.settings-actions .primary-button')?.textContent;"),
            Json("立即更新"));
}

TEST_F(RemoteServiceLimitsTest, OversizedOptimizerRepliesFailAndLeaveThePreferenceFileSmall) {
  open_optimizer();
  server_->serve(services_.optimizer.path, R"({"output":"晚安🌙"})");
  const Watched first = optimize("晚安", 30s);
  expect_bounded(first, 30s);
  EXPECT_EQ(app_->eval("return document.querySelector('.optimizer-result-body')?.value;"), Json("晚安🌙"));
  ASSERT_TRUE(app_->wait_for("return document.querySelectorAll('.optimizer-history-item').length === 1;", 10s));
  const auto stored_items = [this] {
    const Json history = test::stored_preference(home_, "optimizerHistory");
    return history.is_array() ? history.size() : 0;
  };
  const auto deadline = Clock::now() + 20s;
  while (stored_items() != 1 && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
  ASSERT_EQ(stored_items(), 1u);

  for (const std::string& route :
       {filled(100 * kMB, R"({"output":")", R"("})"), std::string("/gzip-zeros/1073741824")}) {
    SCOPED_TRACE(route.substr(0, 20));
    server_->route(services_.optimizer.path, route);
    expect_bounded(optimize("晚安", 30s), 30s);
    EXPECT_EQ(app_->eval(returning(kOptimizerMessage)), Json("优化失败，请稍后再试"));
    EXPECT_EQ(last_console_error(), Json("Emoji 优化失败: Error: response_too_large"));
    EXPECT_EQ(app_->eval("return document.querySelector('.optimizer-result');"), Json(nullptr));
    EXPECT_EQ(app_->eval("return document.querySelectorAll('.optimizer-history-item').length;"), Json(1));
  }
  EXPECT_EQ(stored_items(), 1u);
  EXPECT_LT(fs::file_size(test::preference_file(home_)), static_cast<std::uintmax_t>(5 * kMB));
}

TEST_F(RemoteServiceLimitsTest, AnOptimizerThatNeverAnswersEndsTheRunAfterSixtySeconds) {
  server_->route(services_.optimizer.path, "/silent");
  open_optimizer();
  const Watched watched = optimize("晚安", 75s);
  expect_bounded(watched, 75s);
  EXPECT_GE(watched.took, 59s) << "ended before its time limit";
  EXPECT_EQ(app_->eval(returning(kOptimizerMessage)), Json("优化失败，请稍后再试"));
  EXPECT_EQ(last_console_error(), Json("Emoji 优化失败: Error: timeout"));
}

}  // namespace
}  // namespace pictorium
