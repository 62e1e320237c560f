// download_https_file against the curl command-line tool: an 8 MiB file from a loopback HTTPS
// server, median of 10 each, in the same run. Then the process's memory while 20 downloads of
// 8 MiB run at once, and after each of four such rounds (steady growth would be a leak).
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "../tests/functional/support/loopback_https_server.h"
#include "download_host_allowlist.h"
#include "download_https_file.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Timing runs use kRuns per client, and the memory phase starts kConcurrent downloads in each of
// kRounds rounds; 8388608 in kPath is 8 × 1024 × 1024 bytes.
constexpr int kRuns = 10;
constexpr int kConcurrent = 20;
constexpr int kRounds = 4;
const std::string kPath = "/bytes/8388608?seed=9";

// Averages the two middle elements, so an even count like kRuns = 10 gives the mean of sorted
// indices 4 and 5, and an odd count uses one element twice; the vector must not be empty.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return (values[values.size() / 2] + values[(values.size() - 1) / 2]) / 2;
}

// Parses the VmRSS line of /proc/self/status in KiB: std::stol skips the spaces after the tag and
// stops at " kB". Answers -1 if no such line is read.
long rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// The argv pointers point into `args`, which must outlive the spawn; posix_spawnp searches PATH,
// and only a normal exit with status 0 counts as success.
bool run_curl(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts the download and waits for its one answer.
pictorium::Result<std::string> download_and_wait(const std::string& url, const std::string& filename,
                                                 const pictorium::HttpClientSettings& settings) {
  // The callback may run on another thread; get() blocks until it calls set_value, which also
  // keeps `answer` alive for as long as the callback can reach it.
  std::promise<pictorium::Result<std::string>> answer;
  auto answered = answer.get_future();
  pictorium::download_https_file(
      url, filename, [&answer](pictorium::Result<std::string> result) { answer.set_value(std::move(result)); },
      settings);
  return answered.get();
}

}  // namespace

int main() {
  using namespace pictorium;
  // curl honours these proxy variables, and spawned curl inherits this environment, so clearing
  // them keeps its requests on the loopback server.
  for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    unsetenv(name);
  }
  // mkdtemp fills in the XXXXXX in place; HOME is set before any download so curl's Downloads path
  // and anything else built from HOME land in this directory, which is removed at the end.
  char home_template[] = "/tmp/pictorium-bench-XXXXXX";
  if (!mkdtemp(home_template)) return 1;
  const fs::path home = home_template;
  setenv("HOME", home.c_str(), 1);

  const std::string host(DOWNLOAD_HOST_ALLOWLIST[0]);
  loopback::LoopbackHttpsServer server({host});
  const auto settings = server.client_settings();
  const std::string url = server.url(host, kPath);
  const std::vector<std::string> curl_args = {
      "curl", "-sS", "--fail", "-o", (home / "Downloads" / "curl.gif").string(), "--cacert", server.ca_file(),
      "--resolve", host + ":" + std::to_string(server.port()) + ":127.0.0.1", url};

  // Both timers answer -1.0 on failure; the check after the loop counts exactly that value.
  auto ours_once = [&] {
    const auto start = Clock::now();
    const auto result = download_and_wait(url, "ours.gif", settings);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return std::holds_alternative<std::string>(result) ? ms : -1.0;
  };
  auto curl_once = [&] {
    const auto start = Clock::now();
    const bool ok = run_curl(curl_args);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return ok ? ms : -1.0;
  };

  // Warm-up: the server builds its body once, the page cache holds the folder.
  if (ours_once() < 0 || curl_once() < 0) {
    std::fprintf(stderr, "warm-up download failed\n");
    return 1;
  }
  std::vector<double> ours, curl;
  for (int i = 0; i < kRuns; ++i) {  // interleaved, so both see the same machine state
    ours.push_back(ours_once());
    curl.push_back(curl_once());
  }
  // A single failed run makes the timing invalid, so the benchmark stops instead of taking a
  // median over sentinels.
  if (std::count(ours.begin(), ours.end(), -1.0) || std::count(curl.begin(), curl.end(), -1.0)) {
    std::fprintf(stderr, "a timed download failed\n");
    return 1;
  }
  const double ours_ms = median(ours), curl_ms = median(curl);
  std::printf("8 MiB over loopback HTTPS, median of %d:\n", kRuns);
  std::printf("  download_https_file  %8.1f ms\n", ours_ms);
  std::printf("  curl (command line)  %8.1f ms  (includes starting the process)\n", curl_ms);
  std::printf("  ratio ours/curl      %8.2f   goal: <= 1.20\n", ours_ms / curl_ms);

  const long before = rss_kib();
  // peak starts at the pre-round RSS and is never reset, so it is the highest sample over all
  // rounds.
  long peak = before;
  long after_round[kRounds] = {};
  int failures = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::atomic<bool> running{true};
    std::thread sampler([&] {
      while (running) {
        peak = std::max(peak, rss_kib());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    std::vector<std::thread> downloads;
    std::atomic<int> failed{0};
    // Each thread writes its own file name, c0.gif to c19.gif, and every round reuses the same
    // names.
    for (int i = 0; i < kConcurrent; ++i) {
      downloads.emplace_back([&, i] {
        auto r = download_and_wait(url, "c" + std::to_string(i) + ".gif", settings);
        if (!std::holds_alternative<std::string>(r)) ++failed;
      });
    }
    // Downloads are joined before the sampler stops, so sampling covers the whole round.
    for (auto& t : downloads) t.join();
    running = false;
    sampler.join();
    failures += failed;
    // Asks glibc to hand free heap memory back to the system, so the per-round RSS reflects what
    // is still held rather than what the allocator caches.
    malloc_trim(0);
    after_round[round] = rss_kib();
  }
  std::printf("%d concurrent 8 MiB downloads, %d rounds (%d failed):\n", kConcurrent, kRounds, failures);
  std::printf("  RSS before           %8.1f MiB\n", before / 1024.0);
  // With kConcurrent = 20 the bodies alone account for 20 × 8 = 160 MiB.
  std::printf("  RSS peak             %8.1f MiB  (+%.1f; bodies alone: %d x 8 = %d MiB)\n", peak / 1024.0,
              (peak - before) / 1024.0, kConcurrent, kConcurrent * 8);
  for (int round = 0; round < kRounds; ++round) {
    std::printf("  RSS after round %d    %8.1f MiB\n", round + 1, after_round[round] / 1024.0);
  }
  // Growth is measured from after the first round to after the last, here after_round[3] −
  // after_round[0], so the first round's one-time allocator growth is left out.
  std::printf("  growth rounds 2..%d   %+8.1f MiB  (freed bodies the allocator keeps show up once,\n"
              "                                    a leak would grow every round; goal: ~0)\n",
              kRounds, (after_round[kRounds - 1] - after_round[0]) / 1024.0);
  fs::remove_all(home);
  // Failed timed runs already ended the program; this exit code reports failures in the concurrent
  // rounds.
  return failures == 0 ? 0 : 1;
}
