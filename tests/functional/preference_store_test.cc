// The store facility behind the real bridge and permission checker: the calls the page's
// preference store sends, the file they leave on disk, a second run that reads it, the write at
// quit, and a test build whose grant leaves the store out.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/app_harness.h"
#include "support/pointer.h"

namespace pictorium {
namespace {

namespace fs = std::filesystem;
using test::App;
using test::Json;
using test::read_text;

Json ok_value(App& app, std::string_view name, const Json& args) {
  const Json answer = app.invoke(name, args);
  EXPECT_EQ(answer.value("ok", false), true) << name << " " << args.dump() << ": " << answer.dump();
  return answer.value("value", Json());
}

std::string refusal(App& app, std::string_view name, const Json& args) {
  const Json answer = app.invoke(name, args);
  EXPECT_EQ(answer.value("ok", true), false) << name << " " << args.dump() << ": " << answer.dump();
  return answer.value("error", std::string());
}

class PreferenceStoreTest : public testing::Test {
 protected:
  void SetUp() override { home_ = test::make_temp_dir("pictorium-preferences"); }
  void TearDown() override { fs::remove_all(home_); }

  std::unique_ptr<App> launch(std::vector<std::string> seams = {}) {
    test::LaunchOptions options;
    options.home = home_;
    options.seams = std::move(seams);
    auto app = App::launch(options);
    EXPECT_TRUE(app->wait_for_page());
    return app;
  }

  fs::path store_file() const { return test::preference_file(home_); }

  fs::path home_;
};

TEST_F(PreferenceStoreTest, WritesTheExactFileFormAndASecondRunReadsIt) {
  {
    auto app = launch();
    const Json rid = ok_value(*app, "plugin:store|load", {{"path", "pictorium-store.json"}});
    ASSERT_TRUE(rid.is_number_unsigned()) << rid.dump();
    EXPECT_EQ(ok_value(*app, "plugin:store|load", {{"path", "pictorium-store.json"}}), rid)
        << "a file already open answers the same id";
    EXPECT_EQ(ok_value(*app, "plugin:store|get", {{"rid", rid}, {"key", "favorites"}}), Json::array({nullptr, false}));
    EXPECT_FALSE(fs::exists(store_file())) << "opening alone writes nothing";

    ok_value(*app, "plugin:store|set", {{"rid", rid}, {"key", "favorites"}, {"value", {"1F600", "2764-FE0F"}}});
    ok_value(*app, "plugin:store|save", {{"rid", rid}});
    ok_value(*app, "plugin:store|set",
             {{"rid", rid},
              {"key", "featureVisibility"},
              {"value", {{"recent", false}, {"optimizer", true}, {"favorites", true}}}});
    ok_value(*app, "plugin:store|save", {{"rid", rid}});
    ok_value(*app, "plugin:store|set",
             {{"rid", rid},
              {"key", "optimizerHistory"},
              {"value", Json::array({{{"output", "今天很开心 😀"}, {"input", "开心"}, {"id", "h1"}, {"createdAt", 1700000000000}}})}});
    ok_value(*app, "plugin:store|save", {{"rid", rid}});

    EXPECT_EQ(read_text(store_file()),
              "{\n"
              "  \"favorites\": [\n"
              "    \"1F600\",\n"
              "    \"2764-FE0F\"\n"
              "  ],\n"
              "  \"featureVisibility\": {\n"
              "    \"favorites\": true,\n"
              "    \"optimizer\": true,\n"
              "    \"recent\": false\n"
              "  },\n"
              "  \"optimizerHistory\": [\n"
              "    {\n"
              "      \"createdAt\": 1700000000000,\n"
              "      \"id\": \"h1\",\n"
              "      \"input\": \"开心\",\n"
              "      \"output\": \"今天很开心 😀\"\n"
              "    }\n"
              "  ]\n"
              "}");

    // Set but never saved: only the write at quit brings it to the file.
    ok_value(*app, "plugin:store|set", {{"rid", rid}, {"key", "emojiSize"}, {"value", 30.5}});
    EXPECT_THAT(read_text(store_file()), testing::Not(testing::HasSubstr("emojiSize")));
    EXPECT_EQ(app->quit(), 0);
  }
  EXPECT_THAT(read_text(store_file()), testing::HasSubstr("\n  \"emojiSize\": 30.5,\n"));
  for (const auto& entry : fs::directory_iterator(store_file().parent_path())) {
    EXPECT_THAT(entry.path().filename().string(), testing::Not(testing::HasSubstr(".tmp-")))
        << "no temporary file is left behind";
  }

  auto second = launch();
  const Json rid = ok_value(*second, "plugin:store|load", {{"path", "pictorium-store.json"}});
  EXPECT_EQ(ok_value(*second, "plugin:store|get", {{"rid", rid}, {"key", "favorites"}}),
            Json::array({{"1F600", "2764-FE0F"}, true}));
  EXPECT_EQ(ok_value(*second, "plugin:store|get", {{"rid", rid}, {"key", "emojiSize"}}), Json::array({30.5, true}));
  EXPECT_EQ(second->quit(), 0);
}

TEST_F(PreferenceStoreTest, AFileThatIsNotJsonOpensEmptyAndIsKeptBeside) {
  fs::create_directories(store_file().parent_path());
  std::ofstream(store_file()) << "{\"favorites\": [\"1F6";
  auto app = launch();
  const Json rid = ok_value(*app, "plugin:store|load", {{"path", "pictorium-store.json"}});
  EXPECT_EQ(ok_value(*app, "plugin:store|length", {{"rid", rid}}), Json(0));
  ok_value(*app, "plugin:store|set", {{"rid", rid}, {"key", "recentEmojis"}, {"value", {"1F44D"}}});
  ok_value(*app, "plugin:store|save", {{"rid", rid}});
  EXPECT_EQ(read_text(store_file()), "{\n  \"recentEmojis\": [\n    \"1F44D\"\n  ]\n}");
  EXPECT_EQ(read_text(store_file().string() + ".unreadable"), "{\"favorites\": [\"1F6");
  EXPECT_EQ(app->quit(), 0);
}

// The file of a crashing machine or a hostile user: 100,000 nested arrays (200 KB) under a key the
// page does not know. Read as it was, every later save would pretty-print ~20 GB and fail, and the
// save at quit would end the process.
TEST_F(PreferenceStoreTest, ADeeplyNestedFileOpensEmptyIsKeptBesideAndEverySaveStillLands) {
  const std::string nested = "{\"favorites\": [\"1F600\"], \"unknown\": " + std::string(100'000, '[') +
                             std::string(100'000, ']') + "}";
  fs::create_directories(store_file().parent_path());
  std::ofstream(store_file()) << nested;
  auto app = launch();
  const Json rid = ok_value(*app, "plugin:store|load", {{"path", "pictorium-store.json"}});
  EXPECT_EQ(ok_value(*app, "plugin:store|length", {{"rid", rid}}), Json(0)) << "the file counts as not JSON";

  // Nor can the page put such nesting into the store: the next run would have to discard the file.
  Json deep = Json::array();
  for (int i = 0; i < 200; ++i) deep = Json::array({deep});
  EXPECT_EQ(app->invoke("plugin:store|set", {{"rid", rid}, {"key", "unknown"}, {"value", deep}}),
            (Json{{"ok", false},
                  {"error", "invalid args `value` for command `set`: nests arrays and objects deeper than 127 levels"}}));

  ok_value(*app, "plugin:store|set", {{"rid", rid}, {"key", "favorites"}, {"value", {"2764-FE0F"}}});
  ok_value(*app, "plugin:store|save", {{"rid", rid}});
  EXPECT_EQ(read_text(store_file()), "{\n  \"favorites\": [\n    \"2764-FE0F\"\n  ]\n}");
  EXPECT_EQ(read_text(store_file().string() + ".unreadable"), nested) << "the old file is kept beside, unchanged";
  ok_value(*app, "plugin:store|set", {{"rid", rid}, {"key", "emojiSize"}, {"value", 40}});
  EXPECT_EQ(app->quit(), 0) << app->stderr_text();
  EXPECT_EQ(read_text(store_file()), "{\n  \"emojiSize\": 40,\n  \"favorites\": [\n    \"2764-FE0F\"\n  ]\n}")
      << "the save at quit writes what was set since";
}

// Everything below a folder, as paths relative to it, to show what a run left there.
std::vector<std::string> everything_below(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    found.push_back(entry.path().lexically_relative(folder).string());
  }
  return found;
}

// HOME set but empty (or relative) must not make the store land in the folder the app was started
// from: the home is then the account's, from the user database (replaced here by the test build's
// account-home switch, so that the machine's real home stays untouched).
TEST_F(PreferenceStoreTest, TheStoreNeverLandsUnderTheWorkingFolder) {
  struct Case {
    std::map<std::string, std::string> env;
    bool account_has_home;
    bool stored;
    const char* why;
  } cases[] = {
      {{{"HOME", ""}}, true, true, "HOME empty: the account's home"},
      {{{"HOME", "relative-home"}}, true, true, "HOME relative: the account's home as well"},
      {{{"HOME", ""}, {"XDG_DATA_HOME", "relative-data"}}, true, true, "a relative XDG_DATA_HOME is ignored"},
      {{{"HOME", ""}}, false, false, "no home anywhere: the store refuses to load"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const fs::path working = test::make_temp_dir("pictorium-working");
    const fs::path account = test::make_temp_dir("pictorium-account");
    test::LaunchOptions options;
    options.home = home_;
    options.working_dir = working;
    options.seams = {"account-home"};
    options.env = c.env;
    if (c.account_has_home) options.env["PICTORIUM_TEST_ACCOUNT_HOME"] = account.string();
    if (!c.env.contains("XDG_DATA_HOME")) options.unset_env = {"XDG_DATA_HOME"};
    auto app = App::launch(options);
    ASSERT_TRUE(app->wait_for_page());
    if (c.stored) {
      const Json rid = ok_value(*app, "plugin:store|load", {{"path", "pictorium-store.json"}});
      ok_value(*app, "plugin:store|set", {{"rid", rid}, {"key", "favorites"}, {"value", {"1F600"}}});
      ok_value(*app, "plugin:store|save", {{"rid", rid}});
    } else {
      EXPECT_EQ(refusal(*app, "plugin:store|load", {{"path", "pictorium-store.json"}}),
                "the application data folder could not be determined");
    }
    EXPECT_EQ(app->quit(), 0);
    const fs::path in_account = test::preference_file(account);
    EXPECT_EQ(fs::exists(in_account), c.stored);
    if (c.stored) {
      EXPECT_EQ(read_text(in_account), "{\n  \"favorites\": [\n    \"1F600\"\n  ]\n}");
    }
    EXPECT_THAT(everything_below(working), testing::IsEmpty()) << "nothing is written under the working folder";
    fs::remove_all(working);
    fs::remove_all(account);
  }
}

TEST_F(PreferenceStoreTest, EveryStoreCommandIsAllowedAndPathsStayInTheDataFolder) {
  auto app = launch();
  const Json rid = ok_value(*app, "plugin:store|load", {{"path", "scratch/other.json"}});
  const Json r = {{"rid", rid}};
  EXPECT_EQ(ok_value(*app, "plugin:store|get_store", {{"path", "scratch/other.json"}}), rid);
  ok_value(*app, "plugin:store|set", {{"rid", rid}, {"key", "b"}, {"value", 2}});
  ok_value(*app, "plugin:store|set", {{"rid", rid}, {"key", "a"}, {"value", 1}});
  EXPECT_EQ(ok_value(*app, "plugin:store|has", {{"rid", rid}, {"key", "a"}}), Json(true));
  EXPECT_EQ(ok_value(*app, "plugin:store|keys", r), Json({"a", "b"}));
  EXPECT_EQ(ok_value(*app, "plugin:store|values", r), Json({1, 2}));
  EXPECT_EQ(ok_value(*app, "plugin:store|entries", r), Json::array({{"a", 1}, {"b", 2}}));
  EXPECT_EQ(ok_value(*app, "plugin:store|length", r), Json(2));
  EXPECT_EQ(ok_value(*app, "plugin:store|delete", {{"rid", rid}, {"key", "a"}}), Json(true));
  ok_value(*app, "plugin:store|save", r);
  ok_value(*app, "plugin:store|clear", r);
  ok_value(*app, "plugin:store|reload", r);
  EXPECT_EQ(ok_value(*app, "plugin:store|keys", r), Json({"b"})) << "reload reads back what save wrote";
  ok_value(*app, "plugin:store|reset", r);
  EXPECT_EQ(ok_value(*app, "plugin:store|length", r), Json(0));

  EXPECT_EQ(refusal(*app, "plugin:store|load", {{"path", "../../escaped.json"}}),
            "store path `../../escaped.json` is not a file inside the application data folder");
  EXPECT_FALSE(fs::exists(home_ / ".local/escaped.json"));
  EXPECT_EQ(app->quit(), 0);
}

TEST_F(PreferenceStoreTest, WithoutTheStoreGrantTheStoreIsRefusedAndLocalStorageStillPersists) {
  {
    auto app = launch({"no-store-grant"});
    EXPECT_EQ(refusal(*app, "plugin:store|load", {{"path", "pictorium-store.json"}}),
              "Command plugin:store|load not allowed by ACL");
    EXPECT_EQ(refusal(*app, "plugin:store|save", {{"rid", 1}}), "Command plugin:store|save not allowed by ACL");
    // Only the store is taken away: the clipboard grant is untouched.
    ok_value(*app, "plugin:clipboard-manager|write_text", {{"text", "still allowed"}});
    // The page's fallback keeps the values in local storage, which outlives the run.
    app->eval("localStorage.setItem('emojiSize', '100'); return null;");
    EXPECT_EQ(app->quit(), 0);
  }
  EXPECT_FALSE(fs::exists(store_file()));

  auto second = launch({"no-store-grant"});
  EXPECT_EQ(second->eval("return getComputedStyle(document.querySelector('.app-shell')).getPropertyValue('--emoji-size').trim();"),
            Json("48px"))
      << "the size kept in local storage, clamped, is the start size";
  EXPECT_EQ(second->quit(), 0);
}

// The cells the emoji list shows, as text.
constexpr std::string_view kShownCells =
    "return [...document.querySelectorAll('.emoji-section .emoji-cell')].map((cell) => cell.textContent);";
const std::string kHeart = "document.querySelectorAll('.detail-pane .detail-icon-button')[1]";

// Favourites kept in a dotfiles folder, the preference file a link to them: the window shows them,
// a toggle is written to the link's target, and the link stays a link.
TEST_F(PreferenceStoreTest, AFileLinkedFromOutsideTheDataFolderIsShownAndWrittenThroughTheLink) {
  const fs::path target = home_ / "dotfiles" / "pictorium.json";
  fs::create_directories(target.parent_path());
  test::write_text(target, R"({"favorites": ["1F600", "1F44D"]})");
  fs::create_directories(store_file().parent_path());
  fs::create_symlink(target, store_file());

  auto app = launch();
  ASSERT_TRUE(test::click(*app, "document.querySelector('.feature-nav .favorite-tab')"));
  // The list shows 👍 with its emoji presentation selector.
  ASSERT_TRUE(app->wait_for("const cells = (() => {" + std::string(kShownCells) +
                            "})();"
                            "return cells.join(' ') === '😀 👍\uFE0F';"))
      << app->eval(kShownCells);
  ASSERT_TRUE(test::click(*app, "document.querySelector('.emoji-section .emoji-cell')"));
  ASSERT_TRUE(app->wait_for("return " + kHeart + "?.title === '取消收藏';"));
  ASSERT_TRUE(test::click(*app, kHeart));
  ASSERT_TRUE(app->wait_for("return " + kHeart + ".title === '收藏';"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  Json favorites;
  while ((favorites = Json::parse(read_text(target), nullptr, false).value("favorites", Json())) != Json({"1F44D"}) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(favorites, Json({"1F44D"})) << read_text(target);
  EXPECT_EQ(app->quit(), 0);

  EXPECT_TRUE(fs::is_symlink(store_file())) << "the link stays a link";
  EXPECT_EQ(fs::read_symlink(store_file()), target);
  EXPECT_EQ(test::entry_names(store_file().parent_path()).count("pictorium-store.json.unreadable"), 0u);
  for (const fs::path& folder : {store_file().parent_path(), target.parent_path()}) {
    for (const std::string& name : test::entry_names(folder)) {
      EXPECT_THAT(name, testing::Not(testing::HasSubstr(".tmp-"))) << "no temporary file is left in " << folder;
    }
  }
  EXPECT_EQ(Json::parse(read_text(target))["favorites"], Json({"1F44D"})) << "the save at quit went there too";
}

// A folder where the file should be, or a link no save can write through: the store is refused,
// and the page keeps the run's changes in local storage rather than losing them to failing saves.
TEST_F(PreferenceStoreTest, APreferenceFileNoSaveCanWriteLeavesThePageOnLocalStorage) {
  struct Case {
    const char* why;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"a folder", [](const fs::path& file) { fs::create_directories(file / "inside"); }},
      {"a link to a folder", [](const fs::path& file) { fs::create_directory_symlink(file.parent_path(), file); }},
      {"a link loop", [](const fs::path& file) { fs::create_symlink(file.filename(), file); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove_all(home_);
    fs::create_directories(store_file().parent_path());
    c.make(store_file());
    auto app = launch();
    EXPECT_THAT(refusal(*app, "plugin:store|load", {{"path", "pictorium-store.json"}}),
                testing::StartsWith("store path `pictorium-store.json` is "));
    ASSERT_TRUE(test::click(*app, "document.querySelector('.emoji-list .emoji-cell')"));
    ASSERT_TRUE(test::click(*app, kHeart));
    EXPECT_TRUE(app->wait_for("return JSON.parse(localStorage.getItem('favorites') ?? '[]').length === 1;"))
        << "the favourite is kept in local storage";
    EXPECT_EQ(app->quit(), 0);
  }
}

// A script's text may hold half of a surrogate pair, which UTF-8 cannot: the call succeeds and
// the file holds U+FFFD in its place.
TEST_F(PreferenceStoreTest, AHistoryItemHoldingHalfASurrogatePairIsSavedWithAReplacementCharacter) {
  auto app = launch();
  EXPECT_EQ(app->eval("const ipc = window.__PICTORIUM_IPC__;"
                      "const rid = await ipc.invoke('plugin:store|load', {path: 'pictorium-store.json'});"
                      "const item = {id: 'h1', input: 'a\\ud800', output: '\\udc00b', createdAt: 1700000000000};"
                      "await ipc.invoke('plugin:store|set', {rid, key: 'optimizerHistory', value: [item]});"
                      "await ipc.invoke('plugin:store|save', {rid});"
                      "return (await ipc.invoke('plugin:store|get', {rid, key: 'optimizerHistory'}))[0][0].input;"),
            Json("a\uFFFD"));
  EXPECT_EQ(test::stored_preference(home_, "optimizerHistory"),
            Json::array({{{"id", "h1"}, {"input", "a\uFFFD"}, {"output", "\uFFFDb"}, {"createdAt", 1700000000000}}}));
  EXPECT_EQ(app->quit(), 0);
}

// Quick writes of one key, sent as the page sends two flips of a switch without waiting for the
// first, land in the order they were made, also while the worker pool is busy opening other
// stores: each of those reads a long file (a list, not an object, so it opens empty) with the
// table of open stores locked, and the writes waiting behind it are let go all at once.
TEST_F(PreferenceStoreTest, WritesOfOneStoreLandInTheOrderTheyWereSent) {
  constexpr int kRounds = 20;
  constexpr int kWrites = 50;
  constexpr int kOthersPerRound = 6;
  std::string long_list = "[";
  for (int i = 0; i < 300'000; ++i) long_list += "1,";
  long_list += "1]";
  fs::create_directories(store_file().parent_path() / "busy");
  for (int i = 0; i < kRounds * kOthersPerRound; ++i) {
    test::write_text(store_file().parent_path() / "busy" / (std::to_string(i) + ".json"), long_list);
  }
  auto app = launch();
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Json failures = app->eval(
        "const ipc = window.__PICTORIUM_IPC__;"
        "const rid = await ipc.invoke('plugin:store|load', {path: 'pictorium-store.json'});"
        "const calls = [];"
        "let other = " +
            std::to_string(round * kOthersPerRound) +
            ";"
            "const openOther = () => calls.push(ipc.invoke('plugin:store|load', {path: `busy/${other++}.json`}));"
            "openOther();"
            "for (let value = 1; value <= " +
            std::to_string(kWrites) +
            "; value++) {"
            "  calls.push(ipc.invoke('plugin:store|set', {rid, key: 'emojiSize', value}));"
            "  if (value % 10 === 0) openOther();"
            "}"
            "calls.push(ipc.invoke('plugin:store|save', {rid}));"
            "const settled = await Promise.allSettled(calls);"
            "return settled.filter((outcome) => outcome.status !== 'fulfilled').map((outcome) => "
            "String(outcome.reason));",
        std::chrono::minutes(2));
    EXPECT_EQ(failures, Json::array()) << "every call succeeds";
    ASSERT_EQ(test::stored_preference(home_, "emojiSize"), Json(kWrites));
  }
  EXPECT_EQ(app->quit(), 0);
}

// Clicks the first emoji of the list, which copies it; answers its text. (The copy's way into the
// preference file and back onto the Recent tab is persisted_lists_test's journey.)
constexpr std::string_view kCopyFirstEmoji =
    "const cell = document.querySelector('.emoji-cell'); cell.click();"
    "return cell.querySelector('.emoji-symbol').textContent;";

TEST_F(PreferenceStoreTest, WithoutTheStoreGrantThePageKeepsItsValuesInLocalStorage) {
  auto app = launch({"no-store-grant"});
  app->eval(kCopyFirstEmoji);
  EXPECT_TRUE(app->wait_for("return localStorage.getItem('recentEmojis') !== null;"));
  const Json stored = Json::parse(app->eval("return localStorage.getItem('recentEmojis');").get<std::string>());
  ASSERT_TRUE(stored.is_array() && stored.size() == 1) << stored.dump();
  EXPECT_EQ(app->quit(), 0);
  EXPECT_FALSE(fs::exists(store_file())) << "nothing reaches the file in fallback mode";
}

}  // namespace
}  // namespace pictorium
