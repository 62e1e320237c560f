// The shell's plain-C++ parts: the argument rule, the responder, versions, URLs, media types.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "shell/assets.h"
#include "shell/async.h"
#include "shell/command.h"
#include "shell/config.h"
#include "shell/semver.h"

namespace shell {
namespace {

TEST(TakeStringArg, AppliesTheArgumentRule) {
  struct Case {
    const char* args;
    bool bytes;
    const char* want;  // the text, or the error
    bool ok;
    const char* why;
  };
  // Each row holds the JSON arguments, whether the call carried a bytes payload, and either the
  // expected string or the exact error. An error names the key and the command, then either the
  // missing key or the JSON type found, with its value for numbers and booleans.
  const Case cases[] = {
      {R"({"url":"https://x"})", false, "https://x", true, "a string is taken"},
      {R"({"url":"","label":1})", false, "", true, "empty is valid; other keys are ignored"},
      {R"({"url":"  a  "})", false, "  a  ", true, "taken unchanged, not trimmed"},
      {R"({})", false, "invalid args `url` for command `open_external_url`: command open_external_url missing required key url", false, "absent"},
      {R"({"url":null})", false, "invalid args `url` for command `open_external_url`: invalid type: null, expected a string", false, "null"},
      {R"({"url":5})", false, "invalid args `url` for command `open_external_url`: invalid type: integer `5`, expected a string", false, "number"},
      {R"({"url":1.5})", false, "invalid args `url` for command `open_external_url`: invalid type: floating point `1.5`, expected a string", false, "float"},
      {R"({"url":true})", false, "invalid args `url` for command `open_external_url`: invalid type: boolean `true`, expected a string", false, "boolean"},
      {R"({"url":[]})", false, "invalid args `url` for command `open_external_url`: invalid type: sequence, expected a string", false, "array"},
      {R"({"url":{}})", false, "invalid args `url` for command `open_external_url`: invalid type: map, expected a string", false, "object"},
      {R"([1])", false, "invalid args `url` for command `open_external_url`: command open_external_url missing required key url", false, "arguments that are not an object"},
      {R"(null)", true, "invalid args `url` for command `open_external_url`: command open_external_url expected a value for key url but the IPC call used a bytes payload", false, "a bytes body"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Json::parse is called on each row's args, so every args string must be valid JSON.
    CommandCall call{.name = "open_external_url", .args = Json::parse(c.args), .bytes_payload = c.bytes};
    const auto got = take_string_arg(call, "url");
    if (c.ok) {
      ASSERT_TRUE(std::holds_alternative<std::string>(got));
      EXPECT_EQ(std::get<std::string>(got), c.want);
    } else {
      ASSERT_TRUE(std::holds_alternative<ArgError>(got));
      EXPECT_EQ(std::get<ArgError>(got).text, c.want);
    }
  }
}

// Builds a Responder over fresh shared state whose answer callback appends to a vector the test
// keeps. The test can then count and inspect every answer, including one sent when the last copy
// is destroyed.
std::pair<Responder, std::shared_ptr<std::vector<Answer>>> recording_responder(const std::string& name) {
  auto answers = std::make_shared<std::vector<Answer>>();
  auto state = std::make_shared<detail::ResponderState>(name, [answers](Answer a) { answers->push_back(std::move(a)); });
  return {Responder(std::move(state)), answers};
}

TEST(Responder, TheFirstAnswerWinsAcrossCopies) {
  auto [responder, answers] = recording_responder("x");
  const Responder copy = responder;
  // Copies share one state, so the first answer through either copy is the only one recorded, and
  // both later calls are dropped.
  copy.resolve(Json{{"a", 1}});
  responder.reject("late");
  copy.resolve(2);
  ASSERT_EQ(answers->size(), 1u);
  EXPECT_TRUE((*answers)[0].ok);
  EXPECT_EQ((*answers)[0].value, (Json{{"a", 1}}));
}

TEST(Responder, DroppingEveryCopyUnansweredRejects) {
  std::shared_ptr<std::vector<Answer>> answers;
  {
    auto [responder, recorded] = recording_responder("download_https_file");
    answers = recorded;
    const Responder copy = responder;
  }
  // The original and the copy both went out of scope unanswered, and exactly one rejection was
  // sent, not one per copy.
  ASSERT_EQ(answers->size(), 1u);
  EXPECT_FALSE((*answers)[0].ok);
  EXPECT_EQ((*answers)[0].error, "Command download_https_file was not answered");
}

TEST(Responder, AnswersOnceWhenThreadsRace) {
  auto [responder, answers] = recording_responder("x");
  std::vector<std::thread> threads;
  // Each thread captures its own copy by value, so the shared state lives until the last thread
  // ends, yet only one resolve is recorded.
  for (int i = 0; i < 8; ++i) threads.emplace_back([r = responder, i] { r.resolve(i); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(answers->size(), 1u);
}

// A task that throws on a pool worker must be caught there. Its captured Responder then goes
// unanswered and rejects when dropped, and the worker stays alive for later tasks.
TEST(Spawn, ATaskThatThrowsIsRejectedAndThePoolRunsOn) {
  // Shared with the tasks, which may outlive a test that failed waiting for them.
  struct Record {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Answer> answers;
  };
  auto record = std::make_shared<Record>();
  // More throwing tasks than the pool has threads: a worker that died with its task would leave
  // the last ones unrun.
  const unsigned tasks = 2 * std::max(4u, std::thread::hardware_concurrency()) + 1;
  for (unsigned i = 0; i < tasks; ++i) {
    // The callbacks run on pool threads, so each one records under the mutex and wakes the waiting
    // test.
    Responder responder(std::make_shared<detail::ResponderState>("download_https_file", [record](Answer a) {
      std::lock_guard lock(record->mutex);
      record->answers.push_back(std::move(a));
      record->changed.notify_all();
    }));
    // Once this loop iteration ends, the lambda holds the only copy of the responder, so it is
    // dropped unanswered when the pool discards the thrown task.
    spawn([responder] { throw std::runtime_error("disk on fire"); });
  }
  std::unique_lock lock(record->mutex);
  // With a predicate, wait_for returns false if ten seconds pass before every task has answered;
  // the message then says how many did.
  ASSERT_TRUE(record->changed.wait_for(lock, std::chrono::seconds(10), [&] { return record->answers.size() == tasks; }))
      << record->answers.size() << " of " << tasks << " answered";
  for (const Answer& answer : record->answers) {
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "Command download_https_file was not answered");
  }
}

// The text is compared byte for byte, so any change to the wording fails this check.
TEST(CommandTexts, AreTheShellsExactWording) {
  EXPECT_EQ(command_not_found("foo"), "Command foo not found");
}

TEST(SemVer, ParsesOnlyWellFormedVersions) {
  EXPECT_EQ(SemVer::parse("0.1.1"), (SemVer{0, 1, 1, "", ""}));
  EXPECT_EQ(SemVer::parse("1.2.3-rc.1+build.5"), (SemVer{1, 2, 3, "rc.1", "build.5"}));
  // A 20-digit major exactly at the unsigned 64-bit maximum parses; the bad list holds the next
  // value up.
  EXPECT_EQ(SemVer::parse("18446744073709551615.0.0")->major, 18446744073709551615ull);
  for (const char* bad : {"", "0.1", "0.1.1.1", "01.1.1", "0.1.1-", "0.1.1-01", "0.1.1+", "a.b.c", "0.1.1-rc..1",
                          " 0.1.1", "18446744073709551616.0.0", "0.1.1-ü"}) {
    EXPECT_FALSE(SemVer::parse(bad).has_value()) << bad;
  }
  EXPECT_EQ(SemVer::parse("1.2.3-rc.1+b")->to_string(), "1.2.3-rc.1+b");
}

// The type follows the extension of the last path segment only.
TEST(MediaType, FollowsTheExtension) {
  EXPECT_EQ(media_type_for("/index.html"), "text/html");
  EXPECT_EQ(media_type_for("/assets/index-B946EDLX.js"), "text/javascript");
  EXPECT_EQ(media_type_for("/assets/index-DnFjfUeA.css"), "text/css");
  EXPECT_EQ(media_type_for("/data/animatedEmojiData.json"), "application/json");
  // The folder "a.b" has a dot but the file has no extension, so the answer is the generic binary
  // type.
  EXPECT_EQ(media_type_for("/a.b/noextension"), "application/octet-stream");
}

}  // namespace
}  // namespace shell
