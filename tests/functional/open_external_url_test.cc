// open_external_url with a fake opener first on PATH: it records its arguments, can wait for a
// release file, and exits with the status the test asks for.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "open_external_url.h"
#include "support/app_harness.h"
#include "support/fake_opener.h"
#include "test_files.h"

namespace pictorium {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls until the file exists; false when it has not appeared within the limit.
bool wait_for_file(const fs::path& path, std::chrono::milliseconds limit = 30s) {
  // The deadline is fixed once before the loop, so the whole wait overruns the limit by at most
  // one 20 ms sleep; existence is checked before the deadline, so a file already present yields
  // true even with a zero limit.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Collects the one answer of a call, from whichever thread gives it.
class Answer {
 public:
  // The lambda captures this, so the Answer must outlive every call of the callback; each call
  // counts itself, overwrites the outcome and the calling thread's id, and wakes waiters while
  // holding the mutex.
  std::function<void(OpenOutcome)> callback() {
    return [this](OpenOutcome outcome) {
      std::lock_guard lock(mutex_);
      ++calls_;
      outcome_ = std::move(outcome);
      thread_ = std::this_thread::get_id();
      changed_.notify_all();
    };
  }
  // True once at least one call has happened, false when the limit passes first; the predicate
  // also covers a call made before wait began and spurious wake-ups.
  bool wait(std::chrono::milliseconds limit = 30s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return calls_ > 0; });
  }
  std::string text() {
    std::lock_guard lock(mutex_);
    // An outcome that tests false reads as the text "null", the form every test compares a
    // successful open against.
    return outcome_ ? *outcome_ : "null";
  }
  int calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::thread::id thread() {
    std::lock_guard lock(mutex_);
    return thread_;
  }

 private:
  // Guards all three fields below, because the callback may run on a thread other than the one
  // reading them.
  std::mutex mutex_;
  std::condition_variable changed_;
  int calls_ = 0;
  OpenOutcome outcome_;
  std::thread::id thread_;
};

class OpenExternalUrlTest : public testing::Test {
 protected:
  // Each test gets a fresh folder whose bin comes first on PATH, so the fake opener is found
  // before any system one; RELEASE, STATUS and FD_LOG are cleared because TearDown leaves them set
  // and they would otherwise carry over from an earlier test.
  void SetUp() override {
    dir_ = test::make_temp_dir("pictorium-opener-");
    test::install_fake_opener(dir_ / "bin");
    if (const char* path = std::getenv("PATH")) saved_path_ = path;
    setenv("PATH", ((dir_ / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    setenv("ARGS_LOG", log().c_str(), 1);
    unsetenv("RELEASE");
    unsetenv("STATUS");
    unsetenv("FD_LOG");
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  fs::path log() const { return dir_ / "args.json"; }
  // Expects exactly one answer within 30 seconds; on a timeout the failure is recorded and the
  // text "null" is still returned.
  std::string open_and_wait(const std::string& url) {
    Answer answer;
    open_external_url(url, answer.callback());
    EXPECT_TRUE(answer.wait());
    EXPECT_EQ(answer.calls(), 1);
    return answer.text();
  }

  fs::path dir_;
  std::string saved_path_;
};

TEST_F(OpenExternalUrlTest, ExitStatusDecidesTheAnswer) {
  struct Case {
    const char* status;
    const char* want;
  } cases[] = {{"0", "null"}, {"3", "open_url_failed"}, {"1", "open_url_failed"}, {"signal", "open_url_failed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    setenv("STATUS", c.status, 1);
    EXPECT_EQ(open_and_wait("https://example.invalid/download"), c.want);
    EXPECT_EQ(test::read_text(log()), R"(["https://example.invalid/download"])");
  }
}

TEST_F(OpenExternalUrlTest, AddressArrivesAsOneUnchangedArgumentWithoutAShell) {
  // Blanks, tabs, quotes, semicolons, command substitution, backticks, globs and redirections: if
  // the address passed through a shell, one of the touch commands would create pwned or pwned2.
  const std::string url = "https://x.invalid/a b\t\"q\" 'q' ;touch " + (dir_ / "pwned").string() +
                          "; $(touch " + (dir_ / "pwned2").string() + ") `id` * ? & | > <";
  EXPECT_EQ(open_and_wait(url), "null");
  EXPECT_EQ(nlohmann::json::parse(test::read_text(log())), nlohmann::json::array({url}));
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
  EXPECT_FALSE(fs::exists(dir_ / "pwned2"));
}

TEST_F(OpenExternalUrlTest, PrefixTestIsByteForByteAndStartsNothingOnFailure) {
  struct Case {
    std::string url;
    const char* want;
    const char* why;
  } cases[] = {
      {"HTTP://x", "invalid_url", "scheme in capitals"},
      {"Https://x", "invalid_url", "scheme in mixed case"},
      {" https://x", "invalid_url", "a blank in front"},
      {"", "invalid_url", "empty"},
      {"https:/x", "invalid_url", "one slash"},
      {"ftp://x", "invalid_url", "another scheme"},
      {"javascript:alert(1)", "invalid_url", "script"},
      {"https://", "null", "a bare prefix passes and is handed over"},
      {"http://", "null", "the http prefix too"},
      {"https://\xff not even UTF-8", "null", "nothing after the prefix is looked at"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove(log());
    EXPECT_EQ(open_and_wait(c.url), c.want);
    EXPECT_EQ(fs::exists(log()), std::string(c.want) == "null") << "an opener ran when it must not, or not when it must";
  }
}

TEST_F(OpenExternalUrlTest, AnAddressNoArgumentCanCarryWholeStartsNothing) {
  struct Case {
    std::string url;
    const char* why;
  } cases[] = {
      {std::string("https://a\0b", 11), "a NUL after the host would cut the address to https://a"},
      {std::string("http://\0", 8), "a NUL right after the prefix"},
      {std::string("https://x.invalid/p?q=1\0", 24), "a NUL at the end"},
      {std::string("https://\0\0\0", 11), "NULs only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove(log());
    EXPECT_EQ(open_and_wait(c.url), "invalid_url");
    EXPECT_FALSE(fs::exists(log())) << "an opener started with a cut address";
  }
}

// Descriptors of the kinds a running host holds without close-on-exec (the web engine's random
// source, libcurl's sockets and wake-up pairs, /proc readers): none of them reaches the opener.
TEST_F(OpenExternalUrlTest, TheOpenerSeesOnlyTheStandardStreams) {
  // Each case opens its descriptors without a close-on-exec flag in the test process, the one that
  // calls open_external_url, and the fake opener writes every descriptor it holds with its target
  // to FD_LOG.
  struct Case {
    const char* why;
    std::function<std::vector<int>()> open;
  } cases[] = {
      {"the random source", [] { return std::vector<int>{::open("/dev/urandom", O_RDONLY)}; }},
      {"a /proc reader", [] { return std::vector<int>{::open("/proc/self/stat", O_RDONLY)}; }},
      {"a file being written", [this] { return std::vector<int>{::open((dir_ / "w").c_str(), O_WRONLY | O_CREAT, 0600)}; }},
      {"a wake-up pair",
       [] {
         int pair[2] = {-1, -1};
         EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
         return std::vector<int>{pair[0], pair[1]};
       }},
      {"a pipe",
       [] {
         int pipe_fds[2] = {-1, -1};
         EXPECT_EQ(::pipe(pipe_fds), 0);
         return std::vector<int>{pipe_fds[0], pipe_fds[1]};
       }},
      {"an event counter", [] { return std::vector<int>{::eventfd(0, 0)}; }},
      {"a connected loopback socket",
       [] {
         // The zeroed address leaves the port 0, so the kernel picks a free one; getsockname reads
         // it back for connect, which completes against the listen backlog without any accept.
         const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
         sockaddr_in address{};
         address.sin_family = AF_INET;
         address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
         socklen_t length = sizeof address;
         EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
         EXPECT_EQ(::listen(listener, 1), 0);
         EXPECT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
         const int client = ::socket(AF_INET, SOCK_STREAM, 0);
         EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), length), 0);
         return std::vector<int>{listener, client};
       }},
  };
  const fs::path fd_log = dir_ / "fds.json";
  setenv("FD_LOG", fd_log.c_str(), 1);
  // Resolved to its canonical path so it can equal the target recorded for the descriptor the
  // shell holds on the opener script.
  const std::string opener = fs::canonical(dir_ / "bin" / kSystemOpener).string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::vector<int> planted = c.open();
    for (int fd : planted) ASSERT_GE(fd, 0) << std::strerror(errno);
    fs::remove(fd_log);
    EXPECT_EQ(open_and_wait("https://x.invalid/"), "null");
    const auto seen = nlohmann::json::parse(test::read_text(fd_log));
    for (const auto& [fd, target] : seen.items()) {
      // The shell keeps the script it runs open on a descriptor of its own.
      if (fd == "0" || fd == "1" || fd == "2" || target == opener) continue;
      ADD_FAILURE() << "the opener inherited descriptor " << fd << " -> " << target.get<std::string>();
    }
    // Closed after each case so its descriptors do not show up again, misattributed, under a later
    // case.
    for (int fd : planted) ::close(fd);
  }
}

TEST_F(OpenExternalUrlTest, MissingOpenerAnswersTheSystemsText) {
  // The folder named here is never created, so no opener can be found and the answer is the
  // system's text for a missing file.
  setenv("PATH", (dir_ / "empty").string().c_str(), 1);
  EXPECT_EQ(open_and_wait("https://x.invalid/"), "No such file or directory");
}

TEST_F(OpenExternalUrlTest, ReturnsAtOnceAndAnswersFromAnotherThreadWhenTheOpenerExits) {
  const fs::path release = dir_ / "release";
  // RELEASE makes the fake opener wait until this file exists, keeping it running until the test
  // writes one byte to it.
  setenv("RELEASE", release.c_str(), 1);
  Answer answer;
  open_external_url("https://x.invalid/slow", answer.callback());
  // The call has returned, and the opener runs (it has logged its arguments and now waits for its
  // release): the caller's thread is free and nothing has answered.
  ASSERT_TRUE(wait_for_file(log()));
  // No answer yet although the opener has already started: the answer comes only when the opener
  // exits.
  EXPECT_EQ(answer.calls(), 0);
  std::ofstream(release).put('x');
  ASSERT_TRUE(answer.wait());
  EXPECT_EQ(answer.text(), "null");
  // The answer came from a thread other than the caller's.
  EXPECT_NE(answer.thread(), std::this_thread::get_id());
}

// The shell sets rendering variables for its own process where the user had not (software
// rendering, GL off); the browser a link starts must get the environment as the user gave it.
TEST_F(OpenExternalUrlTest, OpenerStartedByTheHostGetsTheUsersEnvironmentNotTheShellsRendering) {
  struct Variable {
    const char* name;
    // Variables left unset for the host are ones the shell fills in for itself; the one set here
    // is the user's value and must arrive unchanged.
    const char* user_value;  // nullptr: the user did not set it, so the shell does
  } variables[] = {{"GSK_RENDERER", nullptr},
                   {"GDK_DEBUG", nullptr},
                   {"WEBKIT_DISABLE_DMABUF_RENDERER", "user-choice"},
                   {"WEBKIT_WEB_RENDER_DEVICE_FILE", nullptr}};
  const fs::path env_log = dir_ / "env.json";
  test::LaunchOptions options;
  options.env["ENV_LOG"] = env_log.string();
  options.env["PICTORIUM_USER_MARK"] = "kept";
  for (const auto& v : variables) {
    if (v.user_value) {
      options.env[v.name] = v.user_value;
    } else {
      options.unset_env.emplace_back(v.name);
    }
  }
  auto app = test::App::launch(options);
  ASSERT_TRUE(app->wait_for_page());
  EXPECT_EQ(app->invoke("open_external_url", {{"url", "https://x.invalid/env"}}),
            (test::Json{{"ok", true}, {"value", nullptr}}));
  ASSERT_TRUE(fs::exists(env_log)) << "the opener recorded no environment";
  const auto environment = nlohmann::json::parse(test::read_text(env_log));
  for (const auto& v : variables) {
    SCOPED_TRACE(v.name);
    // value() yields null for a missing key, so each variable the user did not set must be absent
    // from the opener's environment, not carry the shell's value.
    EXPECT_EQ(environment.value(v.name, nlohmann::json()), v.user_value ? nlohmann::json(v.user_value) : nlohmann::json());
  }
  // Everything else arrives as the host had it.
  EXPECT_EQ(environment.value("PICTORIUM_USER_MARK", nlohmann::json()), "kept");
  EXPECT_EQ(environment.value("HOME", nlohmann::json()), app->home().string());
  // The host must still quit normally, with status 0, after starting the opener.
  EXPECT_EQ(app->quit(), 0);
}

}  // namespace
}  // namespace pictorium
