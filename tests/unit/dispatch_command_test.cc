// dispatch_command with call records made here: name matching, the argument rule and the
// answers that need no network and no opener. The same cases through the real bridge are in
// tests/functional/dispatch_bridge_test.cc.
#include "dispatch_command.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace pictorium {
namespace {

using namespace std::chrono_literals;
using shell::Json;

// A call record with a responder that records its one answer.
class RecordedCall {
 public:
  // The callback captures this, so a RecordedCall must stay in place and outlive its answer; each
  // test keeps it on the stack until wait returns. The answer and the answering thread are stored
  // under the mutex and waiters woken.
  RecordedCall(std::string name, Json args, bool bytes_payload = false) {
    auto state = std::make_shared<shell::detail::ResponderState>(name, [this](shell::Answer answer) {
      std::lock_guard lock(mutex_);
      answer_ = std::move(answer);
      thread_ = std::this_thread::get_id();
      answered_.notify_all();
    });
    keep_ = shell::Responder(state);
    call_.name = std::move(name);
    call_.args = std::move(args);
    call_.bytes_payload = bytes_payload;
    // call_ gets its own Responder copy sharing the state, so every copy handed out by call()
    // answers into this record.
    call_.responder = keep_;
    // Every call comes from window "main" with the app's local origin, so dispatch_command sees a
    // permitted caller.
    call_.window_label = "main";
    call_.origin = "pictorium://localhost";
  }
  shell::CommandCall call() const { return call_; }

  // "resolve <json>" or "reject <text>", or "none" when nothing came within the limit.
  std::string wait(std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex_);
    // The predicate form rechecks after each wake, so a spurious wake-up neither returns early nor
    // misses an answer that came first.
    answered_.wait_for(lock, limit, [&] { return answer_.has_value(); });
    if (!answer_) return "none";
    return answer_->ok ? "resolve " + answer_->value.dump() : "reject " + answer_->error;
  }
  // The id of the thread that ran the callback, or a default id when no answer came.
  std::thread::id answer_thread() {
    std::lock_guard lock(mutex_);
    return thread_;
  }

 private:
  shell::CommandCall call_;
  shell::Responder keep_;  // held so that a released call does not answer by being dropped
  std::mutex mutex_;
  std::condition_variable answered_;
  std::optional<shell::Answer> answer_;
  std::thread::id thread_;
};

// Near-miss names of the two host commands: other case, surrounding whitespace, hyphens, one
// character short or long, an embedded NUL making 18 characters, a prefix, empty, and a plug-in
// key. dispatch_command must return false and leave the call unanswered within 50 ms.
TEST(DispatchCommand, ReleasesEveryNameThatIsNotExactlyTheHosts) {
  const std::string names[] = {
      "Download_https_file", "DOWNLOAD_HTTPS_FILE", " download_https_file", "download_https_file ",
      "download_https_file\n", "download-https-file", "download_https_fil", "download_https_filex",
      "Open_external_url", "open_external_url\t", std::string("open_external_url\0", 18), "open",
      "", "plugin:opener|open_url",
  };
  for (const auto& name : names) {
    SCOPED_TRACE(Json(name).dump());
    RecordedCall recorded(name, Json{{"url", "https://x.invalid/"}, {"filename", "x.gif"}});
    EXPECT_FALSE(dispatch_command(recorded.call()));
    EXPECT_EQ(recorded.wait(50ms), "none");
  }
}

// For the host's command names dispatch_command returns true and answers itself. The url is
// checked before the filename, and argument errors come before the command's own invalid_url and
// unsupported_url refusals, all ahead of any request.
TEST(DispatchCommand, AnswersArgumentErrorsAndRefusalsBeforeAnythingRuns) {
  struct Case {
    const char* name;
    Json args;
    bool bytes;
    std::string want;
    const char* why;
  } cases[] = {
      {"open_external_url", Json::object(), false,
       "reject invalid args `url` for command `open_external_url`: command open_external_url missing required key url",
       "missing url"},
      {"open_external_url", Json{{"url", 5}}, false,
       "reject invalid args `url` for command `open_external_url`: invalid type: integer `5`, expected a string",
       "url of the wrong type"},
      {"open_external_url", Json{{"url", ""}}, false, "reject invalid_url",
       "an empty string is a valid argument, refused by the command itself"},
      {"open_external_url", Json{{"url", "HTTPS://x"}, {"label", 1}}, false, "reject invalid_url",
       "extra keys ignored"},
      {"open_external_url", Json::array({"https://x"}), false,
       "reject invalid args `url` for command `open_external_url`: command open_external_url missing required key url",
       "arguments that are not an object"},
      {"download_https_file", Json{{"url", nullptr}}, false,
       "reject invalid args `url` for command `download_https_file`: invalid type: null, expected a string",
       "url null; filename not looked at"},
      {"download_https_file", Json{{"filename", "x.gif"}}, false,
       "reject invalid args `url` for command `download_https_file`: command download_https_file missing required key url",
       "missing url"},
      {"download_https_file", Json{{"url", "https://fonts.gstatic.com/x.gif"}}, false,
       "reject invalid args `filename` for command `download_https_file`: command download_https_file missing required key filename",
       "missing filename, before any request"},
      {"download_https_file", Json{{"url", "https://fonts.gstatic.com/x.gif"}, {"filename", false}}, false,
       "reject invalid args `filename` for command `download_https_file`: invalid type: boolean `false`, expected a string",
       "filename of the wrong type"},
      {"download_https_file", Json{{"url", ""}, {"filename", "x.gif"}, {"label", "extra"}}, false,
       "reject invalid_url", "empty url refused by the command; extra key ignored"},
      {"download_https_file", Json{{"url", "http://fonts.gstatic.com/x.gif"}, {"filename", "x.gif"}}, false,
       "reject unsupported_url", "http refused before any request"},
      {"download_https_file", Json(), true,
       "reject invalid args `url` for command `download_https_file`: command download_https_file expected a value for key url but the IPC call used a bytes payload",
       "a raw-bytes body"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.why);
    RecordedCall recorded(c.name, c.args, c.bytes);
    EXPECT_TRUE(dispatch_command(recorded.call()));
    EXPECT_EQ(recorded.wait(), c.want);
  }
}

// Even a url refused without any request is answered from a thread other than the caller's, while
// dispatch_command has already returned true.
TEST(DispatchCommand, DownloadReturnsAtOnceAndAnswersFromTheWorkerPool) {
  RecordedCall recorded("download_https_file", Json{{"url", "nonsense"}, {"filename", "x.gif"}});
  EXPECT_TRUE(dispatch_command(recorded.call()));
  EXPECT_EQ(recorded.wait(), "reject invalid_url");
  EXPECT_NE(recorded.answer_thread(), std::this_thread::get_id());
}

}  // namespace
}  // namespace pictorium
