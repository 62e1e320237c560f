// download_https_file against a real HTTPS server on 127.0.0.1 (test CA made at start). The
// allow-listed host names reach the server through the HTTP client's test-only resolve override.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dispatch_command.h"
#include "download_host_allowlist.h"
#include "download_https_file.h"
#include "shell/async.h"
#include "support/loopback_https_server.h"
#include "support/silent_listener.h"
#include "test_files.h"

namespace pictorium {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Every address in these tests is built on the first allow-listed name, so it passes the command's
// host check. The client settings from the server then send that name to the loopback server
// rather than to a real host.
const std::string kHost{DOWNLOAD_HOST_ALLOWLIST[0]};

// Starts the download and waits for its one answer.
Result<std::string> download_and_wait(std::string_view url, std::string_view filename,
                                      const HttpClientSettings& settings) {
  // The callback fills this promise and get() below blocks until it has. The reference capture
  // therefore stays valid, and a callback that never fires would hang the test rather than fail
  // it.
  std::promise<Result<std::string>> answer;
  auto answered = answer.get_future();
  download_https_file(
      url, filename, [&answer](Result<std::string> result) { answer.set_value(std::move(result)); }, settings);
  return answered.get();
}

// Folds either alternative into one string, so a mismatch prints what actually came back. For
// example, "error http_404" is shown where "path /tmp/.../x.gif" was expected. Anything that is
// not a path is read as a CommandError.
std::string answer_text(const Result<std::string>& result) {
  if (auto* path = std::get_if<std::string>(&result)) return "path " + *path;
  return "error " + std::get<CommandError>(result).text;
}
#define EXPECT_SAVED(result, path) EXPECT_EQ(answer_text(result), "path " + std::string(path))
#define EXPECT_ERROR(result, code) EXPECT_EQ(answer_text(result), "error " + std::string(code))

class DownloadHttpsFileTest : public testing::Test {
 protected:
  // The server is built once for the whole suite and shared through the static pointer. Each test
  // only gets a fresh HOME.
  static void SetUpTestSuite() {
    // The client takes proxies from the environment; these tests talk to loopback only.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      unsetenv(name);
    }
    // The server is given every allow-listed name, not only kHost, so it can answer for any of
    // them.
    server_ = new loopback::LoopbackHttpsServer(
        std::vector<std::string>(DOWNLOAD_HOST_ALLOWLIST.begin(), DOWNLOAD_HOST_ALLOWLIST.end()));
  }
  // Nulling the pointer after delete leaves no dangling server for anything that runs after the
  // suite.
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // Pointing HOME at a new empty folder makes the command's Downloads folder start absent in every
  // test. The HOME tests further down show that the folder is found through this variable.
  void SetUp() override {
    home_ = test::make_temp_dir("pictorium-home-");
    setenv("HOME", home_.c_str(), 1);
  }
  // Removes Downloads and anything the test wrote, so no test sees another's files.
  void TearDown() override { fs::remove_all(home_); }

  Result<std::string> download(std::string_view path, std::string_view filename) {
    return download_and_wait(server_->url(kHost, path), filename, server_->client_settings());
  }
  // For many transfers at once from the one-threaded loopback server: on a busy machine a stream can
  // wait seconds for its turn, which the short stall limit would take for a stalled server.
  Result<std::string> download_among_many(std::string_view path, std::string_view filename) {
    auto settings = server_->client_settings();
    // Raises only the stall limit; the connect timeout and resolve overrides keep the server's
    // values.
    settings.low_speed_seconds = 60;
    return download_and_wait(server_->url(kHost, path), filename, settings);
  }
  fs::path downloads() const { return home_ / "Downloads"; }
  // The exact string a successful download is expected to answer, e.g. "<home>/Downloads/a.gif".
  std::string saved_path(std::string_view name) const { return (downloads() / name).string(); }

  // Every entry of the Downloads folder; a leftover temporary file shows up here.
  std::set<std::string> downloads_entries() const { return test::entry_names(downloads()); }

  // Shared by every test of the suite; it is null outside SetUpTestSuite/TearDownTestSuite.
  static inline loopback::LoopbackHttpsServer* server_ = nullptr;
  fs::path home_;
};

TEST_F(DownloadHttpsFileTest, SavesTheBodyInACreatedDownloadsFolderAndAnswersItsPath) {
  // The folder must not exist yet, so this also tests that the command creates it.
  ASSERT_FALSE(fs::exists(downloads()));
  const auto result = download("/bytes/70000?seed=3", "emoji-1f600-dynamic.gif");
  EXPECT_SAVED(result, saved_path("emoji-1f600-dynamic.gif"));
  EXPECT_EQ(test::read_text(saved_path("emoji-1f600-dynamic.gif")), loopback::served_pattern(70000, 3));
  // Exactly one entry shows that no temporary file was left beside the saved one.
  EXPECT_EQ(downloads_entries(), std::set<std::string>{"emoji-1f600-dynamic.gif"});
}

TEST_F(DownloadHttpsFileTest, AddressInCapitalsIsFetched) {
  std::string url = server_->url(kHost, "/bytes/10?seed=1");
  // Capitalises the whole address, scheme and host included.
  for (char& c : url) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Puts the path and query back in lower case, since the server routes on them; 16 is the length
  // of "/BYTES/10?SEED=1". Only the scheme and host stay in capitals.
  url.replace(url.find("/BYTES/10?SEED=1"), 16, "/bytes/10?seed=1");
  EXPECT_SAVED(download_and_wait(url, "a.gif", server_->client_settings()), saved_path("a.gif"));
}

TEST_F(DownloadHttpsFileTest, FinalStatusOutsideSuccessAnswersItsCodeAndWritesNothing) {
  struct Case {
    int status;
    std::string want;  // the answer: "path <saved path>" or "error <code>"
    const char* why;
  };
  // 304 counts as an error because the server sends it without a place to go. 299 shows the
  // success test is the 2xx range, not a fixed list of codes.
  const Case cases[] = {
      {404, "error http_404", "not found"},
      {500, "error http_500", "a server error"},
      {304, "error http_304", "a redirect status with nowhere to go"},
      {418, "error http_418", "any other client error"},
      {299, "path " + saved_path("x.gif"), "every 2xx status is a success"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + ": " + c.why);
    EXPECT_EQ(answer_text(download("/status/" + std::to_string(c.status), "x.gif")), c.want);
    // The one successful case's file is removed here, so the emptiness check after each case holds
    // for every case.
    if (c.want.starts_with("path ")) fs::remove(saved_path("x.gif"));
    EXPECT_TRUE(downloads_entries().empty()) << "a refused answer writes nothing";
  }
  EXPECT_TRUE(downloads_entries().empty());
}

TEST_F(DownloadHttpsFileTest, NoContentWritesAnEmptyFile) {
  // 204 has no body, yet it is a success: an empty file is written, not an error.
  EXPECT_SAVED(download("/status/204", "empty.gif"), saved_path("empty.gif"));
  EXPECT_TRUE(fs::exists(saved_path("empty.gif")));
  EXPECT_EQ(fs::file_size(saved_path("empty.gif")), 0u);
}

TEST_F(DownloadHttpsFileTest, BodyOfExactlyTheLimitIsSaved) {
  // 8388608 bytes is the limit itself, and it must still be saved whole.
  EXPECT_SAVED(download("/bytes/8388608?seed=5", "big.gif"), saved_path("big.gif"));
  EXPECT_EQ(test::read_text(saved_path("big.gif")), loopback::served_pattern(8388608, 5));
}

// Each refusal must leave the earlier file's text as it was, and leave no temporary file behind.
// The final entry check shows the latter.
TEST_F(DownloadHttpsFileTest, BodyOverTheLimitLeavesAnExistingFileUnchanged) {
  struct Case {
    const char* path;
    const char* why;
  } cases[] = {
      {"/bytes/8388609", "one byte over, with a Content-Length"},
      {"/chunked/8388609", "one byte over, chunked without a length"},
      {"/endless", "a body that never ends: reading must stop at the limit"},
  };
  // The old file is written before any case runs, so every case is checked against the same
  // content.
  fs::create_directories(downloads());
  test::write_text(saved_path("keep.gif"), "the old file");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_ERROR(download(c.path, "keep.gif"), "response_too_large");
    EXPECT_EQ(test::read_text(saved_path("keep.gif")), "the old file");
  }
  EXPECT_EQ(downloads_entries(), std::set<std::string>{"keep.gif"});
}

TEST_F(DownloadHttpsFileTest, FollowsTenRedirectsButNotEleven) {
  // After ten hops the server's final body is "redirected", so reading it shows the chain was
  // followed to the end.
  EXPECT_SAVED(download("/redirect/10", "r.gif"), saved_path("r.gif"));
  EXPECT_EQ(test::read_text(saved_path("r.gif")), "redirected");
  // Removed so the later emptiness check concerns only the eleven-hop download.
  fs::remove(saved_path("r.gif"));

  const auto eleven = download("/redirect/11", "r.gif");
  ASSERT_TRUE(std::holds_alternative<CommandError>(eleven));
  EXPECT_THAT(std::get<CommandError>(eleven).text, HasSubstr("redirects"));
  EXPECT_TRUE(downloads_entries().empty());
}

TEST_F(DownloadHttpsFileTest, RedirectToAnotherSchemeIsAClientError) {
  // Each target uses a scheme other than HTTPS, and each must end in the client's protocol error
  // text.
  for (const char* target : {"ftp://127.0.0.1/x.gif", "file:///etc/hostname", "gopher://127.0.0.1/"}) {
    SCOPED_TRACE(target);
    const auto result = download(std::string("/redirect-to?to=") + target, "r.gif");
    ASSERT_TRUE(std::holds_alternative<CommandError>(result));
    EXPECT_THAT(std::get<CommandError>(result).text, HasSubstr("Protocol"));
  }
  EXPECT_TRUE(downloads_entries().empty());
}

TEST_F(DownloadHttpsFileTest, StalledServerEndsWithTheClientsTimeOutText) {
  // Both paths must end with the client's low-speed text under the stall limit from
  // client_settings, and neither may leave a file.
  for (const char* path : {"/stall", "/silent"}) {
    SCOPED_TRACE(path);
    const auto result = download(path, "s.gif");
    ASSERT_TRUE(std::holds_alternative<CommandError>(result));
    EXPECT_THAT(std::get<CommandError>(result).text, HasSubstr("too slow"));
  }
  EXPECT_TRUE(downloads_entries().empty());
}

// Entries of a /proc/self folder: the process's threads (task) or descriptors (fd).
std::size_t count_entries(const char* folder) {
  // directory_iterator skips "." and "..", so the count is exactly the threads or open
  // descriptors.
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Waits until `ready` holds; false when the time runs out first.
template <class Ready>
bool wait_until(Ready ready, std::chrono::milliseconds timeout) {
  // Polls every 10 ms. The condition is checked before the deadline, so a condition that holds
  // late still returns true.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The answers a dispatched call receives: more than one, or a call dropped unanswered ("was not
// answered"), would show here.
struct AnswerLog {
  std::mutex mutex;
  std::vector<shell::Answer> answers;

  // The responder's callback captures this, so the log must outlive every answer. The test keeps
  // logs behind unique_ptr for that reason, and the mutex makes AnswerLog unmovable anyway.
  shell::CommandCall call(std::string url, std::string filename = "stalled.gif") {
    shell::CommandCall call;
    call.name = "download_https_file";
    call.args = {{"url", std::move(url)}, {"filename", std::move(filename)}};
    call.responder =
        shell::Responder(std::make_shared<shell::detail::ResponderState>(call.name, [this](shell::Answer answer) {
          std::lock_guard lock(mutex);
          answers.push_back(std::move(answer));
        }));
    return call;
  }
  std::size_t size() {
    std::lock_guard lock(mutex);
    return answers.size();
  }
};

// A download waiting for the network holds no worker: while downloads stall before and after the
// TLS handshake (a stalling body is StalledServerEndsWithTheClientsTimeOutText's), tasks given to
// the worker pool run at once and no thread is added per download; each download then ends with
// the client's time-out text, answered once, and the process's threads and descriptors return to
// what they were.
TEST_F(DownloadHttpsFileTest, StalledDownloadsHoldNoWorkerAndEachEndsWithItsTimeOutText) {
  // Owned through a pointer so it can be destroyed before the final thread and descriptor counts.
  auto silent_owner = std::make_unique<loopback::SilentListener>();
  loopback::SilentListener& silent = *silent_owner;
  auto settings = server_->client_settings();
  // Maps kHost at the silent listener's port to loopback. The "/never" address then reaches a
  // socket that accepts but never answers the TLS handshake.
  settings.resolve_overrides.push_back(kHost + ":" + std::to_string(silent.port()) + ":127.0.0.1");
  // Two seconds bounds the handshake wait, so the "/never" downloads end with the client's SSL
  // connection timeout text.
  settings.connect_timeout_seconds = 2;
  const auto dispatch = make_command_dispatcher(settings);
  struct Case {
    std::string url;
    const char* want;
    const char* why;
  } cases[] = {
      {"https://" + kHost + ":" + std::to_string(silent.port()) + "/never", "SSL connection timeout",
       "a server that never answers, not even the TLS handshake"},
      {server_->url(kHost, "/silent"), "too slow", "the handshake done, no response"},
  };
  // Twenty downloads per case, forty in all.
  constexpr std::size_t kEach = 20;

  // Warm-up: the worker pool and the network thread exist from the first download on.
  AnswerLog warm_up;
  // The baseline is taken only after this answer, so threads made lazily by the first download are
  // counted in it and not blamed on the stalled ones.
  ASSERT_TRUE(dispatch(warm_up.call(server_->url(kHost, "/bytes/10"), "warm-up.gif")));
  ASSERT_TRUE(wait_until([&] { return warm_up.size() == 1; }, std::chrono::seconds(20)));
  const std::size_t threads = count_entries("/proc/self/task"), descriptors = count_entries("/proc/self/fd");

  std::vector<std::unique_ptr<AnswerLog>> logs;
  for (const auto& c : cases) {
    logs.push_back(std::make_unique<AnswerLog>());
    for (std::size_t i = 0; i < kEach; ++i) ASSERT_TRUE(dispatch(logs.back()->call(c.url)));
  }
  // Waits until all twenty "/never" downloads are really connected before threads are counted, so
  // the count is taken while they are in flight.
  ASSERT_TRUE(silent.wait_for_connections(kEach, std::chrono::seconds(10)));
  EXPECT_LE(count_entries("/proc/self/task"), threads) << "a thread per download";

  // Each task records how long it waited between spawn and its start. spawned is captured by value
  // because it changes on every pass.
  constexpr int kTasks = 100;
  const auto started = std::chrono::steady_clock::now();
  std::mutex mutex;
  std::vector<double> waited_ms;
  for (int i = 0; i < kTasks; ++i) {
    const auto spawned = std::chrono::steady_clock::now();
    shell::spawn([&, spawned] {
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - spawned).count();
      std::lock_guard lock(mutex);
      waited_ms.push_back(ms);
    });
  }
  ASSERT_TRUE(wait_until(
      [&] {
        std::lock_guard lock(mutex);
        return waited_ms.size() == kTasks;
      },
      std::chrono::seconds(60)));
  // The vector is not empty here: the wait above required exactly kTasks entries.
  const double longest = *std::max_element(waited_ms.begin(), waited_ms.end());
  std::printf("%d worker tasks beside %zu stalled downloads: longest wait %.2f ms, all run within %.2f ms\n", kTasks,
              kEach * std::size(cases), longest,
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
  // Far below the 2 s time-outs that downloads holding the workers would make the tasks wait.
  EXPECT_LT(longest, 500.0);
  // No answer yet means the downloads were still stalled while the tasks ran, so the timing was
  // measured under that load.
  for (const auto& log : logs) EXPECT_EQ(log->size(), 0u) << "a stalled download ended before the tasks ran";

  for (std::size_t k = 0; k < logs.size(); ++k) {
    SCOPED_TRACE(cases[k].why);
    AnswerLog& log = *logs[k];
    // Waits for at least kEach answers but then expects exactly kEach, so a second answer to any
    // call shows up as a mismatch.
    ASSERT_TRUE(wait_until([&] { return log.size() >= kEach; }, std::chrono::seconds(30)));
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.answers.size(), kEach);
    for (const auto& answer : log.answers) {
      EXPECT_FALSE(answer.ok);
      EXPECT_THAT(answer.error, HasSubstr(cases[k].want));
    }
  }
  // Only after this can descriptors and threads drop back to the baseline.
  silent_owner.reset();  // its own thread and the connections it took
  EXPECT_TRUE(wait_until([&] { return count_entries("/proc/self/task") <= threads; }, std::chrono::seconds(10)));
  EXPECT_TRUE(wait_until([&] { return count_entries("/proc/self/fd") <= descriptors; }, std::chrono::seconds(10)))
      << count_entries("/proc/self/fd") << " descriptors open, " << descriptors << " before";
  // Only the warm-up's file exists: none of the forty stalled downloads wrote anything.
  EXPECT_EQ(downloads_entries(), std::set<std::string>{"warm-up.gif"});
}

TEST_F(DownloadHttpsFileTest, UntrustedCertificateIsAClientError) {
  auto settings = server_->client_settings();
  // The test CA is in the server's settings only, so verification against this bundle must fail.
  settings.ca_file = "/etc/ssl/certs/ca-certificates.crt";  // the system's store lacks the test CA
  const auto result = download_and_wait(server_->url(kHost, "/bytes/1"), "t.gif", settings);
  ASSERT_TRUE(std::holds_alternative<CommandError>(result));
  EXPECT_THAT(std::get<CommandError>(result).text, HasSubstr("certificate"));
}

TEST_F(DownloadHttpsFileTest, AsksForNoContentCodingAndSavesTheBytesAsSent) {
  // "/headers" answers with the request's headers as JSON, which lets the test read exactly what
  // the client asked for.
  EXPECT_SAVED(download("/headers", "h.json"), saved_path("h.json"));
  const auto headers = nlohmann::json::parse(test::read_text(saved_path("h.json")));
  EXPECT_EQ(headers.value("accept", ""), "*/*");
  EXPECT_FALSE(headers.contains("accept-encoding")) << headers.dump();

  EXPECT_SAVED(download("/gzip", "g.gif"), saved_path("g.gif"));
  const std::string saved = test::read_text(saved_path("g.gif"));
  ASSERT_GE(saved.size(), 2u);
  // The first two bytes must be the gzip stream's own, which shows the body was not decoded.
  EXPECT_EQ(saved.substr(0, 2), "\x1f\x8b") << "the gzip body must be saved undecoded";
}

// One GET for the parsed URL: its path and query as the parser wrote them, nothing re-encoded,
// re-cased or dropped, and no fragment.
TEST_F(DownloadHttpsFileTest, RequestsTheParsedPathAndQueryByteForByte) {
  // "/target" answers with the request target it received. Cases cover an empty query that is
  // kept, a fragment that is dropped, percent escapes kept in their case, unusual characters kept,
  // blanks sent as %20, and dot segments resolved, escaped dots included.
  const struct {
    const char* address;
    const char* target;
  } cases[] = {
      {"/target/a.gif?", "/target/a.gif?"},
      {"/target/a.gif?#top", "/target/a.gif?"},
      {"/target/a%2Fb.gif", "/target/a%2Fb.gif"},
      {"/target/a%2fb%C3%A9.gif?q=%2F&r=%2f&s", "/target/a%2fb%C3%A9.gif?q=%2F&r=%2f&s"},
      {"/target//a|^[]~.gif?[x]|^", "/target//a|^[]~.gif?[x]|^"},
      {"/target/x y.gif?a b", "/target/x%20y.gif?a%20b"},
      {"/target/x/./y/../%2e%2E/a.gif", "/target/a.gif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    // Every case writes the same name, so each download replaces the last one's file.
    EXPECT_SAVED(download(c.address, "target.txt"), saved_path("target.txt"));
    EXPECT_EQ(test::read_text(saved_path("target.txt")), c.target);
  }
}

TEST_F(DownloadHttpsFileTest, HomeUnsetAnswersDownloadsDirUnavailable) {
  // Without HOME no Downloads folder can be found, and the command answers with an error code
  // rather than writing anywhere.
  unsetenv("HOME");
  EXPECT_ERROR(download("/bytes/10", "x.gif"), "downloads_dir_unavailable");
}

TEST_F(DownloadHttpsFileTest, EmptyHomeSavesIntoDownloadsUnderTheWorkingFolder) {
  const fs::path before = fs::current_path();
  // Moving into the temporary home makes the relative "Downloads" folder land where TearDown
  // removes it.
  fs::current_path(home_);
  setenv("HOME", "", 1);
  const auto result = download("/bytes/10?seed=2", "rel.gif");
  // The working folder is restored before any check, so later tests run from where they started.
  fs::current_path(before);
  // The answer is the relative path as built from the empty HOME, not an absolute one.
  EXPECT_SAVED(result, "Downloads/rel.gif");
  EXPECT_EQ(test::read_text(home_ / "Downloads/rel.gif"), loopback::served_pattern(10, 2));
}

TEST_F(DownloadHttpsFileTest, CleansTheFileNameBeforeWriting) {
  struct Case {
    const char* requested;
    const char* saved;
    const char* why;
  } cases[] = {
      {"  a b.gif \t", "a_b.gif", "outer blanks trimmed, inner blank replaced"},
      {"../escape.gif", ".._escape.gif", "a path never climbs out of Downloads"},
      {"", "emoji.gif", "empty name falls back"},
      {"表情.gif", "__.gif", "each non-ASCII character becomes one _"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_SAVED(download("/bytes/4", c.requested), saved_path(c.saved));
    EXPECT_TRUE(fs::is_regular_file(saved_path(c.saved)));
  }
  // Checks that "../escape.gif" did not write into the folder above Downloads.
  EXPECT_FALSE(fs::exists(home_ / "escape.gif"));
}

// How the body is saved under its name (permissions kept, symlinks replaced, concurrent saves of
// one name, failures halfway, both stagings) is write_file_replacing_test's; here, that the
// command's save goes through it: a file already under the name is replaced, and a save the system
// refuses answers the system's text.
TEST_F(DownloadHttpsFileTest, AFileUnderTheNameIsReplaced) {
  fs::create_directories(downloads());
  // The old content is longer than the new body, so any leftover tail from the old file would fail
  // the equality below.
  test::write_text(saved_path("old.gif"), "previous content that is longer than the new body");
  EXPECT_SAVED(download("/bytes/20?seed=4", "old.gif"), saved_path("old.gif"));
  EXPECT_EQ(test::read_text(saved_path("old.gif")), loopback::served_pattern(20, 4));
  EXPECT_EQ(downloads_entries(), std::set<std::string>{"old.gif"});
}

TEST_F(DownloadHttpsFileTest, ASaveTheSystemRefusesAnswersItsText) {
  // A directory under the name makes the save fail, and the system's own text is answered.
  fs::create_directories(downloads() / "taken.gif");
  EXPECT_ERROR(download("/bytes/4", "taken.gif"), "Is a directory");
  EXPECT_EQ(downloads_entries(), std::set<std::string>{"taken.gif"});
}

TEST_F(DownloadHttpsFileTest, TwentyConcurrentDownloadsAreAllIntact) {
  constexpr int kCount = 20;
  // That is 3145745 bytes, sent chunked with a different seed per download, so files swapped or
  // mixed between downloads would not match.
  constexpr std::size_t kSize = 3 * 1024 * 1024 + 17;
  std::vector<Result<std::string>> results(kCount);
  std::vector<std::thread> threads;
  for (int i = 0; i < kCount; ++i) {
    // Each thread writes only its own slot of results, and join() comes before any read, so no
    // lock is needed.
    threads.emplace_back([&, i] {
      results[i] = download_among_many("/chunked/" + std::to_string(kSize) + "?seed=" + std::to_string(i),
                                       "c" + std::to_string(i) + ".gif");
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_SAVED(results[i], saved_path("c" + std::to_string(i) + ".gif"));
    // EXPECT_TRUE on == keeps a failure from printing two 3 MiB strings.
    EXPECT_TRUE(test::read_text(saved_path("c" + std::to_string(i) + ".gif")) ==
                loopback::served_pattern(kSize, static_cast<unsigned>(i)));
  }
  // Exactly twenty entries: no temporary file is left by any of the parallel saves.
  EXPECT_EQ(downloads_entries().size(), static_cast<std::size_t>(kCount));
}

}  // namespace
}  // namespace pictorium
