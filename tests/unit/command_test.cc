// A command call as the shell hands it over: the argument rule, the responder that answers it once,
// and the texts the shell answers itself.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "shell/command.h"

namespace shell {
namespace {

// take_string_arg returns either the string or an ArgError whose text is "invalid args `<key>` for
// command `<name>`: " followed by the cause; arguments that are not an object read as a missing
// key, and a bytes payload is refused whatever the args hold.
TEST(TakeStringArg, AppliesTheArgumentRule) {
  struct Case {
    const char* args;
    bool bytes;
    const char* want;  // the text, or the error
    bool ok;
    const char* why;
  };
  const Case cases[] = {
      {R"({"url":"https://x"})", false, "https://x", true, "a string is taken"},
      {R"({"url":"","label":1})", false, "", true, "empty is valid; other keys are ignored"},
      {R"({"url":"  a  "})", false, "  a  ", true, "taken unchanged, not trimmed"},
      {R"({})", false,
       "invalid args `url` for command `open_external_url`: command open_external_url missing required key url", false,
       "absent"},
      {R"({"url":null})", false,
       "invalid args `url` for command `open_external_url`: invalid type: null, expected a string", false, "null"},
      {R"({"url":5})", false,
       "invalid args `url` for command `open_external_url`: invalid type: integer `5`, expected a string", false,
       "number"},
      {R"({"url":1.5})", false,
       "invalid args `url` for command `open_external_url`: invalid type: floating point `1.5`, expected a string",
       false, "float"},
      {R"({"url":true})", false,
       "invalid args `url` for command `open_external_url`: invalid type: boolean `true`, expected a string", false,
       "boolean"},
      {R"({"url":[]})", false,
       "invalid args `url` for command `open_external_url`: invalid type: sequence, expected a string", false, "array"},
      {R"({"url":{}})", false,
       "invalid args `url` for command `open_external_url`: invalid type: map, expected a string", false, "object"},
      {R"([1])", false,
       "invalid args `url` for command `open_external_url`: command open_external_url missing required key url", false,
       "arguments that are not an object"},
      {R"(null)", true,
       "invalid args `url` for command `open_external_url`: command open_external_url expected a value for key url but "
       "the IPC call used a bytes payload",
       false, "a bytes body"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The command name appears in the expected error texts, so every case shares
    // "open_external_url".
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

// The answers vector is shared with the callback, so the test can still read it after every
// Responder copy has been destroyed.
std::pair<Responder, std::shared_ptr<std::vector<Answer>>> recording_responder(const std::string& name) {
  auto answers = std::make_shared<std::vector<Answer>>();
  auto state =
      std::make_shared<detail::ResponderState>(name, [answers](Answer a) { answers->push_back(std::move(a)); });
  return {Responder(std::move(state)), answers};
}

// All copies share one ResponderState; the first resolve is recorded and the later reject and
// resolve, from either copy, are dropped.
TEST(Responder, TheFirstAnswerWinsAcrossCopies) {
  auto [responder, answers] = recording_responder("x");
  const Responder copy = responder;
  copy.resolve(Json{{"a", 1}});
  responder.reject("late");
  copy.resolve(2);
  ASSERT_EQ(answers->size(), 1u);
  EXPECT_TRUE((*answers)[0].ok);
  EXPECT_EQ((*answers)[0].value, (Json{{"a", 1}}));
}

// The inner scope destroys both copies without an answer; that alone must produce a rejection
// naming the command.
TEST(Responder, DroppingEveryCopyUnansweredRejects) {
  std::shared_ptr<std::vector<Answer>> answers;
  {
    auto [responder, recorded] = recording_responder("download_https_file");
    answers = recorded;
    const Responder copy = responder;
  }
  ASSERT_EQ(answers->size(), 1u);
  EXPECT_FALSE((*answers)[0].ok);
  EXPECT_EQ((*answers)[0].error, "Command download_https_file was not answered");
}

// Eight threads each resolve through their own copy at once; only one answer may reach the
// callback.
TEST(Responder, AnswersOnceWhenThreadsRace) {
  auto [responder, answers] = recording_responder("x");
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([r = responder, i] { r.resolve(i); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(answers->size(), 1u);
}

// The text the shell answers for an unknown command name.
TEST(CommandTexts, AreTheShellsExactWording) { EXPECT_EQ(command_not_found("foo"), "Command foo not found"); }

}  // namespace
}  // namespace shell
