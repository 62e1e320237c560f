/*
 * Checks the parser that turns text sent by the page into JSON, and the rewrite that makes such
 * text well-formed JSON text. parse_page_json must map each lone surrogate escape and each
 * ill-formed UTF-8 sequence to one U+FFFD, keep valid pairs and well-formed text as they are, and
 * return a discarded value for text that is not JSON. well_formed_json_text must hand back text
 * that is already well-formed byte for byte.
 */
#include "page_json.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace shell {
namespace {

using namespace std::string_literals;
using nlohmann::json;

// JSON.stringify writes half of a surrogate pair as a lowercase escape; a hand-made call may use
// capitals. Bytes that are not UTF-8 come from no script, but must not fail a call either.
TEST(PageJson, EveryTextAScriptCanSendParsesWithLoneSurrogatesAsReplacementCharacters) {
  // One row per input: the raw text as a script would send it, the JSON value it must parse to,
  // and the reason SCOPED_TRACE prints when the row fails.
  struct Case {
    std::string text;
    json want;
    const char* why;
  } cases[] = {
      {R"({"input":"a\ud800"})", {{"input", "a\uFFFD"}}, "a lone high surrogate at the end"},
      {R"(["\udc00b"])", {"\uFFFDb"}, "a lone low surrogate"},
      {R"(["\uD800x\uDFFF"])", {"\uFFFDx\uFFFD"}, "capital hex, two lone halves apart"},
      {R"(["\ud83d\ude00"])", {"😀"}, "a pair stays one character"},
      {R"(["\ud800\ud83d\ude00"])", {"\uFFFD😀"}, "a high half, then a whole pair"},
      {R"(["\ude00\ud83d"])", {"\uFFFD\uFFFD"}, "halves in the wrong order"},
      {R"({"k\ud800":"v"})", {{"k\uFFFD", "v"}}, "in a key"},
      {R"(["\\ud800"])", {"\\ud800"}, "an escaped backslash before 'ud800' is no escape"},
      {R"(["\"\ud800", "\u0000\n"])", {"\"\uFFFD", "\0\n"s}, "an escaped quote does not end the string"},
      {"[\"bad \xff byte\"]", {"bad \uFFFD byte"}, "a byte that starts no UTF-8 character"},
      {"[\"a\xed\xa0\x80z\"]", {"a\uFFFDz"}, "a surrogate encoded as a character is one replacement"},
      {"[\"cut \xe6\x97\"]", {"cut \uFFFD"}, "a character cut short is one replacement"},
      {"[\"\xf0\x9f\x98\"]", {"\uFFFD"}, "also when three of its four bytes are there"},
      {R"({"text":"晚安🌙 \t"})", {{"text", "晚安🌙 \t"}}, "well-formed text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Comparing whole json values checks object keys as well as strings, so a surrogate in a key
    // is held to the same rule.
    EXPECT_EQ(parse_page_json(c.text), c.want);
  }
}

TEST(PageJson, WellFormedTextIsLeftAsItIsAndTextThatIsNotJsonStaysSo) {
  const std::string calls[] = {
      R"({"id":1,"cmd":"plugin:store|set","args":{"rid":1,"key":"favorites","value":["1F600","2764-FE0F"]}})",
      R"({"id":2,"cmd":"x","args":{"text":"\ud83d\ude00 \\u \\\" 晚安"}})",
  };
  // Each call is already valid JSON in valid UTF-8, with a surrogate pair and backslashes escaped
  // before a 'u', so the rewrite must return it unchanged.
  for (const std::string& call : calls) EXPECT_EQ(well_formed_json_text(call), call);

  for (const std::string& text : {R"({"a":)"s, R"(\ud800)"s, R"(["\u12"])"s, R"(["\)"s, ""s}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(parse_page_json(text).is_discarded());
  }
}

}  // namespace
}  // namespace shell
