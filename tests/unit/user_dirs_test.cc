// The home and XDG folders the shell writes under: always absolute, never taken from the working
// folder.
#include "user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace shell {
namespace {

namespace fs = std::filesystem;

// One row of the table: HOME and XDG_DATA_HOME as the environment would give them, the home the
// user database holds for the account (nullopt when there is no entry), and the folder expected
// (nullopt when none can be chosen).
struct Case {
  const char* home;           // HOME; nullptr: unset
  const char* xdg_data_home;  // XDG_DATA_HOME; nullptr: unset
  std::optional<std::string> account;
  std::optional<fs::path> want;
  const char* why;
};

// choose_home picks a home from HOME or from the lookup it is handed, and choose_base_dir then
// prefers an absolute XDG_DATA_HOME and otherwise joins that home with ".local/share". An empty or
// relative value is never used, so no path can be resolved against the working folder.
TEST(UserDataDir, IsAbsoluteOrNone) {
  const std::optional<std::string> ada = "/home/ada";
  const Case cases[] = {
      {"/home/bob", nullptr, ada, "/home/bob/.local/share", "HOME set and absolute wins"},
      {"/", nullptr, ada, "/.local/share", "HOME at the root"},
      {"", nullptr, ada, "/home/ada/.local/share", "HOME empty: the account's home, not the working folder"},
      {nullptr, nullptr, ada, "/home/ada/.local/share", "HOME unset: the account's home"},
      {"relative/home", nullptr, ada, "/home/ada/.local/share", "a relative HOME is not a place to write either"},
      {"", "/data", ada, "/data", "an absolute XDG_DATA_HOME needs no home"},
      {"", "relative/data", ada, "/home/ada/.local/share", "a relative XDG_DATA_HOME is ignored"},
      {"/home/bob", "", ada, "/home/bob/.local/share", "an empty XDG_DATA_HOME is ignored"},
      {"", nullptr, std::nullopt, std::nullopt, "no entry in the user database: none"},
      {"", nullptr, "", std::nullopt, "an account without a home: none"},
      {"", nullptr, "home/ada", std::nullopt, "an account whose home is relative: none"},
      {"", "/data", std::nullopt, "/data", "XDG_DATA_HOME still serves without any home"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    bool asked = false;
    // The lambda records that it ran and gives the row's account home, so each row checks both the
    // folder and whether the database was consulted.
    const auto home = detail::choose_home(c.home, [&] {
      asked = true;
      return c.account;
    });
    EXPECT_EQ(detail::choose_base_dir(c.xdg_data_home, home, ".local/share"), c.want);
    // The database is asked exactly when HOME is unset or does not start with '/': "" and
    // "relative/home" ask, while "/home/bob" and "/" do not.
    EXPECT_EQ(asked, c.home == nullptr || *c.home != '/') << "the user database is asked only when HOME fails";
  }
}

// Saves whichever of the three variables exist before each test and restores them after it.
class UserDirsFromTheEnvironment : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
    }
  }
  void TearDown() override {
    // Unsetting all three first removes any variable the test set that had been absent before,
    // which restoring the saved values alone would leave behind.
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(UserDirsFromTheEnvironment, AnEmptyHomeFallsBackToTheUserDatabase) {
  const passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  // The expectations below need an absolute home in the database, so the test stops here instead
  // of failing on a machine without one.
  ASSERT_EQ(entry->pw_dir[0], '/') << "this machine's account has no absolute home";
  setenv("HOME", "", 1);
  unsetenv("XDG_DATA_HOME");
  // A relative XDG_CACHE_HOME is ignored like a relative XDG_DATA_HOME, so the cache folder falls
  // back to the account's home joined with ".cache".
  setenv("XDG_CACHE_HOME", "cache", 1);
  EXPECT_EQ(home_dir(), fs::path(entry->pw_dir));
  EXPECT_EQ(user_data_dir(), fs::path(entry->pw_dir) / ".local/share");
  EXPECT_EQ(user_cache_dir(), fs::path(entry->pw_dir) / ".cache");
}

}  // namespace
}  // namespace shell
