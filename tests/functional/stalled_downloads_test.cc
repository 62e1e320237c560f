// Downloads that wait for the network hold up nothing else in the real host: with 50 downloads
// stalled against a loopback server that never answers, the page's store and clipboard calls are
// answered at once; every download still ends with the client's time-out text, and the host's
// threads and descriptors return to what they were.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "download_host_allowlist.h"
#include "support/app_harness.h"
#include "support/loopback_https_server.h"
#include "support/silent_listener.h"

namespace pictorium {
namespace {

namespace fs = std::filesystem;
using test::App;
using test::Json;

// The number of downloads held open at once: the connection count the listener must reach and the
// number of settled entries awaited at the end.
constexpr int kStalled = 50;
// Each pass times one set and one save, so both arrays hold 100 samples and percentile(…, 1) is
// the slowest of them.
constexpr int kStoreWrites = 100;

// One entry in /proc/<pid>/task per thread. If the folder can't be read, the non-throwing iterator
// equals end and the count is 0.
std::size_t count_threads(const fs::path& proc) {
  std::error_code ec;
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(proc / "task", ec), fs::directory_iterator()));
}

// The descriptors a transfer can hold: sockets, pipes and event counters. The web engine opens
// /proc and cgroup files of its own at times, which say nothing about the downloads.
std::size_t count_transfer_descriptors(const fs::path& proc) {
  std::size_t count = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(proc / "fd", ec)) {
    // A link that can't be read gives an empty target, which none of the tests match.
    const std::string target = fs::read_symlink(entry.path(), ec).string();
    if (target.starts_with("socket:") || target.starts_with("pipe:") || target == "anon_inode:[eventfd]") ++count;
  }
  return count;
}

// ready is checked before the deadline, so a condition that already holds returns true even with a
// zero timeout. Polls every 20 ms.
template <class Ready>
bool wait_until(Ready ready, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

TEST(StalledDownloads, HoldUpNeitherTheStoreNorTheClipboardAndEachEndsWithItsTimeOutText) {
  // The host inherits this process's environment, so without these variables its connections go
  // straight to the loopback addresses.
  for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    unsetenv(name);
  }
  // The first allowlisted download host, named in the loopback server's certificate.
  const std::string host(DOWNLOAD_HOST_ALLOWLIST[0]);
  loopback::LoopbackHttpsServer server({host});
  loopback::SilentListener silent;
  auto settings = server.client_settings();
  settings.resolve_overrides.push_back(host + ":" + std::to_string(silent.port()) + ":127.0.0.1");
  test::LaunchOptions options;
  test::use_loopback_downloads(options, settings);
  auto app = App::launch(options);
  // Every later step goes through the page, so there is no point in going on without it.
  ASSERT_TRUE(app->wait_for_page());

  // Warm-up: a download, a store write and a clipboard round trip start every thread they use.
  EXPECT_EQ(app->eval("const ipc = window.__PICTORIUM_IPC__;"
                      "const path = await ipc.invoke('download_https_file', {url: " +
                      Json(server.url(host, "/bytes/100")).dump() +
                      ", filename: 'warm-up.gif'});"
                      "const rid = await ipc.invoke('plugin:store|load', {path: 'pictorium-store.json'});"
                      "await ipc.invoke('plugin:store|set', {rid, key: 'emojiSize', value: 30});"
                      "await ipc.invoke('plugin:store|save', {rid});"
                      "await ipc.invoke('plugin:clipboard-manager|write_text', {text: 'warm'});"
                      "return [path, await ipc.invoke('plugin:clipboard-manager|read_text', {})];"),
            Json::array({(app->home() / "Downloads/warm-up.gif").string(), "warm"}));
  const pid_t pid = app->pid();
  const fs::path proc = "/proc/" + std::to_string(pid);
  // Taken after the warm-up, so threads and descriptors that the first download, store write and
  // clipboard use create are part of the baseline and not counted as leftovers.
  const std::size_t threads = count_threads(proc), descriptors = count_transfer_descriptors(proc);

  // Starts 50 downloads without awaiting them and returns at once. An entry in window.__stalled
  // exists only once its promise settles, so filter(Boolean).length counts settled downloads, and
  // answers would read 2 if one settled twice.
  app->eval("const url = " + Json("https://" + host + ":" + std::to_string(silent.port()) + "/never.gif").dump() +
            ";"
            "window.__stalled = [];"
            "for (let i = 0; i < " + std::to_string(kStalled) + "; i++) {"
            "  const settle = (outcome) => {"
            "    const seen = window.__stalled[i] ?? (window.__stalled[i] = {answers: 0});"
            "    seen.answers++; seen.outcome = outcome;"
            "  };"
            "  window.__PICTORIUM_IPC__.invoke('download_https_file', {url, filename: `stalled-${i}.gif`})"
            "    .then((value) => settle({ok: true, value}), (e) => settle({ok: false, error: e.message}));"
            "}"
            "return null;");
  // Makes sure all 50 downloads are in flight and stalled before anything is timed.
  ASSERT_TRUE(silent.wait_for_connections(kStalled, std::chrono::seconds(20)))
      << "the downloads did not all reach the server";
  // These counts are only printed below, never asserted.
  const std::size_t threads_while_stalled = count_threads(proc);
  const std::size_t descriptors_while_stalled = count_transfer_descriptors(proc);

  // The 3-minute limit lets the script finish and report timings even when every call is slow.
  const Json timings = app->eval(
      "const ipc = window.__PICTORIUM_IPC__;"
      "let t = performance.now();"
      "const rid = await ipc.invoke('plugin:store|load', {path: 'pictorium-store.json'});"
      "const load = performance.now() - t;"
      "const set = [], save = [];"
      "for (let i = 0; i < " + std::to_string(kStoreWrites) + "; i++) {"
      "  t = performance.now();"
      "  await ipc.invoke('plugin:store|set', {rid, key: 'recentEmojis', value: [`code-${i}`]});"
      "  set.push(performance.now() - t);"
      "  t = performance.now();"
      "  await ipc.invoke('plugin:store|save', {rid});"
      "  save.push(performance.now() - t);"
      "}"
      "t = performance.now();"
      "await ipc.invoke('plugin:clipboard-manager|write_text', {text: 'still answered'});"
      "const text = await ipc.invoke('plugin:clipboard-manager|read_text', {});"
      "const clipboard = performance.now() - t;"
      "return {load, set, save, clipboard, text, settled: window.__stalled.filter(Boolean).length};",
      std::chrono::minutes(3));
  // eval returns null when the script fails, and nothing below can be read then.
  ASSERT_TRUE(timings.is_object()) << timings.dump();
  // If any download had already ended, the timings would not show store calls running beside 50
  // stalled transfers.
  EXPECT_EQ(timings["settled"], 0) << "downloads ended before the store calls did: nothing was shown";
  EXPECT_EQ(timings["text"], "still answered");
  const auto set = timings["set"].get<std::vector<double>>(), save = timings["save"].get<std::vector<double>>();
  const double load = timings["load"].get<double>(), clipboard = timings["clipboard"].get<double>();
  std::printf(
      "beside %d stalled downloads: store load %.2f ms; set median %.2f ms, max %.2f ms; save median %.2f ms, "
      "p95 %.2f ms, max %.2f ms; clipboard write+read %.2f ms; host threads %zu before, %zu while stalled; "
      "sockets, pipes and event counters %zu before, %zu while stalled\n",
      kStalled, load, percentile(set, 0.5), percentile(set, 1), percentile(save, 0.5), percentile(save, 0.95),
      percentile(save, 1), clipboard, threads, threads_while_stalled, descriptors, descriptors_while_stalled);
  // The goal is 50 ms; the bound leaves room for a loaded machine and still fails far below the
  // 5 s time-out that every call waited behind while downloads held the workers.
  for (const double longest : {load, percentile(set, 1), percentile(save, 1), clipboard}) {
    // Checks each worst case: the load, the slowest set, the slowest save, and the clipboard write
    // plus read.
    EXPECT_LT(longest, 1000.0);
  }

  // Gives the client's own time-outs up to 60 s to end all 50 downloads.
  ASSERT_TRUE(app->wait_for("return window.__stalled.filter(Boolean).length === " + std::to_string(kStalled),
                            std::chrono::seconds(60)));
  const Json stalled = app->eval("return window.__stalled;");
  for (int i = 0; i < kStalled; ++i) {
    SCOPED_TRACE(i);
    // Exactly one answer: each promise settled once.
    EXPECT_EQ(stalled[i]["answers"], 1);
    EXPECT_EQ(stalled[i]["outcome"]["ok"], false);
    // value("error", "") yields "" when the field is missing, so the check fails instead of
    // throwing.
    EXPECT_THAT(stalled[i]["outcome"].value("error", ""), testing::HasSubstr("SSL connection timeout"));
  }
  // Polled because worker threads and sockets can close a little after the downloads settle; back
  // at or below the warm-up baseline.
  EXPECT_TRUE(wait_until([&] { return count_threads(proc) <= threads; }, std::chrono::seconds(15)))
      << count_threads(proc) << " threads, " << threads << " before";
  EXPECT_TRUE(wait_until([&] { return count_transfer_descriptors(proc) <= descriptors; }, std::chrono::seconds(15)))
      << count_transfer_descriptors(proc) << " sockets, pipes and event counters, " << descriptors << " before";
  // The host must still quit cleanly, with status 0, after the stalls.
  EXPECT_EQ(app->quit(), 0);
}

}  // namespace
}  // namespace pictorium
