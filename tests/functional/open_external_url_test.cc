// open_external_url with a fake opener first on PATH: it records its arguments, can wait for a
// release file, and exits with the status the test asks for.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "open_external_url.h"

namespace pictorium {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Records its argument list as JSON (written by node, so no shell quoting is involved), waits
// for $RELEASE to exist when set, then exits with $STATUS, or kills itself when STATUS=signal.
constexpr const char* kFakeOpener = R"(#!/bin/sh
node -e 'require("fs").writeFileSync(process.env.ARGS_LOG, JSON.stringify(process.argv.slice(1)))' -- "$@"
if [ -n "$RELEASE" ]; then
  while [ ! -e "$RELEASE" ]; do sleep 0.05; done
fi
if [ "$STATUS" = signal ]; then kill -TERM $$; fi
exit "${STATUS:-0}"
)";

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Collects the one answer of a call, from whichever thread gives it.
class Answer {
 public:
  std::function<void(OpenOutcome)> callback() {
    return [this](OpenOutcome outcome) {
      std::lock_guard lock(mutex_);
      ++calls_;
      outcome_ = std::move(outcome);
      thread_ = std::this_thread::get_id();
      changed_.notify_all();
    };
  }
  bool wait(std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return calls_ > 0; });
  }
  std::string text() {
    std::lock_guard lock(mutex_);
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
  std::mutex mutex_;
  std::condition_variable changed_;
  int calls_ = 0;
  OpenOutcome outcome_;
  std::thread::id thread_;
};

class OpenExternalUrlTest : public testing::Test {
 protected:
  void SetUp() override {
    char dir_template[] = "/tmp/pictorium-opener-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    dir_ = dir_template;
    fs::create_directories(dir_ / "bin");
    std::ofstream(dir_ / "bin" / kSystemOpener) << kFakeOpener;
    fs::permissions(dir_ / "bin" / kSystemOpener, fs::perms::owner_all);
    if (const char* path = std::getenv("PATH")) saved_path_ = path;
    setenv("PATH", ((dir_ / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    setenv("ARGS_LOG", log().c_str(), 1);
    unsetenv("RELEASE");
    unsetenv("STATUS");
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  fs::path log() const { return dir_ / "args.json"; }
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
    EXPECT_EQ(read_file(log()), R"(["https://example.invalid/download"])");
  }
}

TEST_F(OpenExternalUrlTest, AddressArrivesAsOneUnchangedArgumentWithoutAShell) {
  const std::string url = "https://x.invalid/a b\t\"q\" 'q' ;touch " + (dir_ / "pwned").string() +
                          "; $(touch " + (dir_ / "pwned2").string() + ") `id` * ? & | > <";
  EXPECT_EQ(open_and_wait(url), "null");
  EXPECT_EQ(nlohmann::json::parse(read_file(log())), nlohmann::json::array({url}));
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

TEST_F(OpenExternalUrlTest, MissingOpenerAnswersTheSystemsText) {
  setenv("PATH", (dir_ / "empty").string().c_str(), 1);
  EXPECT_EQ(open_and_wait("https://x.invalid/"), "No such file or directory");
}

TEST_F(OpenExternalUrlTest, ReturnsAtOnceAndAnswersFromAnotherThreadWhenTheOpenerExits) {
  const fs::path release = dir_ / "release";
  setenv("RELEASE", release.c_str(), 1);
  Answer answer;
  open_external_url("https://x.invalid/slow", answer.callback());
  // The call has returned while the opener still runs: the caller's thread is free.
  EXPECT_FALSE(answer.wait(300ms));
  EXPECT_EQ(answer.calls(), 0);
  std::ofstream(release).put('x');
  ASSERT_TRUE(answer.wait());
  EXPECT_EQ(answer.text(), "null");
  EXPECT_NE(answer.thread(), std::this_thread::get_id());
}

}  // namespace
}  // namespace pictorium
