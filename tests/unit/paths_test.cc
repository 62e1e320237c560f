/*
 * Tests two path helpers: sanitize_filename, which turns a name from the page into one safe file
 * name, and downloads_dir, which derives the downloads folder from HOME. The name table pins down
 * trimming of Unicode White_Space at both ends, one underscore per replaced code point or per
 * invalid byte, and a fallback name only when nothing is left. The folder tests change HOME in the
 * process environment, so a fixture saves it before each test and restores it after, leaving later
 * tests the value they started with.
 */
#include "paths.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace pictorium {
namespace {

// A row of the name table: the input bytes, the exact expected name, and the reason shown when the
// row fails.
struct NameCase {
  std::string input;
  std::string want;
  const char* why;
};

TEST(SanitizeFilename, CleansEachCase) {
  // Names the page builds pass unchanged, and blank-only input falls back. Separators, reserved
  // signs, controls and non-ASCII code points that are not trimmed each become one _, and
  // ill-formed bytes become one _ per byte.
  const NameCase cases[] = {
      {"emoji-1f44d-android.gif", "emoji-1f44d-android.gif", "a name the page builds is unchanged"},
      {"emoji-1f469_200d_1f4bb-dynamic.gif", "emoji-1f469_200d_1f4bb-dynamic.gif", "underscores kept"},
      {"Emoji-ABC.GIF", "Emoji-ABC.GIF", "case is kept"},
      {"", "emoji.gif", "empty name falls back"},
      {"   ", "emoji.gif", "blanks only fall back"},
      {"\t\n\r\v\f", "emoji.gif", "tabs and line breaks only fall back"},
      {"\u3000\u3000", "emoji.gif", "ideographic spaces only fall back"},
      {"\u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f", "emoji.gif", "every White_Space code point is trimmed"},
      {"  a b.gif ", "a_b.gif", "outer blanks trimmed, inner blank replaced"},
      {"\u3000a.gif\u2003", "a.gif", "non-ASCII White_Space trimmed at both ends"},
      {"a\u3000b", "a_b", "inner ideographic space becomes one _"},
      {"\u200ba.gif", "_a.gif", "U+200B is not White_Space: replaced, not trimmed"},
      {"\ufeffa.gif", "_a.gif", "U+FEFF is not White_Space either"},
      {"../x.gif", ".._x.gif", "a path separator never survives; dots stay"},
      {"..\\..\\x.gif", ".._.._x.gif", "backslashes too"},
      {"a/b:c*d?e\"f<g>h|i'j", "a_b_c_d_e_f_g_h_i_j", "every reserved sign becomes _"},
      {std::string("a\0b", 3), "a_b", "NUL becomes _"},
      {"a\x01\x1f\x7f" "b", "a___b", "control characters become _"},
      {"表情包.gif", "___.gif", "Chinese characters: one _ each, extension kept"},
      {"😀", "_", "one emoji of one code point gives _, not the fallback"},
      {"👩‍💻.gif", "___.gif", "an emoji of several code points: one _ per code point"},
      {"é", "_", "a precomposed letter is one code point"},
      {"e\u0301", "e_", "a combining mark is a code point of its own"},
      {".", ".", "a single dot passes unchanged"},
      {"..", "..", "two dots pass unchanged"},
      {".hidden", ".hidden", "a leading dot is allowed"},
      {"\xff\xfe.gif", "__.gif", "bytes that are not UTF-8 become one _ each"},
      {"\xe4\xbd", "__", "a cut-off sequence: one _ per byte"},
  };
  // SCOPED_TRACE prints the row's reason with any failure inside this iteration, so a failing row
  // can be found without its index.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(sanitize_filename(c.input), c.want);
  }
}

class DownloadsDirTest : public testing::Test {
 protected:
  void SetUp() override {
    // getenv returns null when HOME is unset. saved_ then stays empty, so TearDown unsets HOME
    // instead of setting it to an empty string, which the table treats as a separate case.
    if (const char* home = std::getenv("HOME")) saved_ = home;
  }
  void TearDown() override {
    if (saved_) {
      setenv("HOME", saved_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }
  // HOME as it was before the test, or nullopt when it was unset; the two are not the same.
  std::optional<std::string> saved_;
};

TEST_F(DownloadsDirTest, FollowsHome) {
  struct Case {
    std::string home;
    std::string want;
    const char* why;
  } cases[] = {
      {"/home/ada", "/home/ada/Downloads", "a plain home"},
      {"/home/ada/", "/home/ada/Downloads", "no doubled / after a trailing one"},
      {"/", "/Downloads", "the root"},
      {"", "Downloads", "empty: relative to the working folder"},
      {" /home/x ", " /home/x /Downloads", "used unchanged, never trimmed"},
      {"relative/home", "relative/home/Downloads", "not required to be absolute"},
      {"/home/用户", "/home/用户/Downloads", "valid UTF-8 beyond ASCII"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The overwrite flag 1 replaces the value the previous row left. A separator is expected only
    // when HOME does not already end in one, so "/" gives "/Downloads" and "" gives "Downloads".
    setenv("HOME", c.home.c_str(), 1);
    EXPECT_EQ(downloads_dir(), std::optional<std::string>(c.want));
  }
}

TEST_F(DownloadsDirTest, NoneWhenHomeIsUnsetOrNotUtf8) {
  unsetenv("HOME");
  EXPECT_EQ(downloads_dir(), std::nullopt);
  // Each value holds bytes that are not well-formed UTF-8, and for each one downloads_dir must
  // answer nullopt instead of a folder.
  for (const char* bytes : {"/home/\xff", "/home/\xc0\xaf", "/home/\xed\xa0\x80", "/home/\xe4\xbd"}) {
    SCOPED_TRACE(bytes);
    setenv("HOME", bytes, 1);
    EXPECT_EQ(downloads_dir(), std::nullopt);
  }
}

// Two calls with HOME changed between them must give two answers, so the folder may not be cached
// at first use.
TEST_F(DownloadsDirTest, ReadsHomeAfreshAtEveryCall) {
  setenv("HOME", "/first", 1);
  EXPECT_EQ(downloads_dir(), std::optional<std::string>("/first/Downloads"));
  setenv("HOME", "/second", 1);
  EXPECT_EQ(downloads_dir(), std::optional<std::string>("/second/Downloads"));
}

}  // namespace
}  // namespace pictorium
