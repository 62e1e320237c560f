// The recents list end to end, the one "copy, restart, see it in Recent" journey: a real pointer
// click on an emoji in the real window, the real clipboard, the page's delayed save into the
// preference file (and not into local storage), and a second run that shows the saved list on the
// Recent tab.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/app_harness.h"
#include "support/pointer.h"

namespace pictorium {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::App;
using test::click;
using test::Json;
using test::read_text;
using Clock = std::chrono::steady_clock;

// The page's quiet time after the last copy before it saves the recents.
constexpr auto kRecentsSaveDelay = 1600ms;

class PersistedListsTest : public testing::Test {
 protected:
  void SetUp() override { home_ = test::make_temp_dir("pictorium-lists"); }
  void TearDown() override { fs::remove_all(home_); }

  std::unique_ptr<App> launch() {
    test::LaunchOptions options;
    options.home = home_;
    auto app = App::launch(options);
    EXPECT_TRUE(app->wait_for_page());
    return app;
  }

  fs::path store_file() const { return test::preference_file(home_); }

  // The stored `recentEmojis`, or null while the file or the key is missing.
  Json stored_recents() const { return test::stored_preference(home_, "recentEmojis"); }

  fs::path home_;
};

TEST_F(PersistedListsTest, ACopiedEmojiIsSavedAfterItsDelayAndShowsOnTheRecentTabAfterARestart) {
  {
    auto app = launch();
    const std::string third_cell =
        "document.querySelectorAll('.emoji-category-section[data-group-id=\"smileys-emotion\"] .emoji-cell')[2]";
    ASSERT_EQ(app->eval("return " + third_cell + ".textContent;"), Json("😄"));

    app->record_toasts();
    const auto before_click = Clock::now();
    ASSERT_TRUE(click(*app, third_cell));
    EXPECT_TRUE(app->wait_for_toast("已复制 😄"));
    EXPECT_EQ(app->clipboard_text(), "😄") << "the copy reached the X clipboard";

    Json saved;
    const auto deadline = Clock::now() + 20s;
    while ((saved = stored_recents()).is_null() && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
    const auto saved_after = Clock::now() - before_click;
    EXPECT_EQ(saved, Json({"1F604"})) << read_text(store_file());
    EXPECT_GE(saved_after, kRecentsSaveDelay) << "the recents are saved only after their quiet time";
    EXPECT_EQ(read_text(store_file()), "{\n  \"recentEmojis\": [\n    \"1F604\"\n  ]\n}") << "the file's exact form";
    EXPECT_EQ(app->eval("return localStorage.getItem('recentEmojis');"), Json(nullptr))
        << "with the store, only the emoji size is mirrored in local storage";
    EXPECT_EQ(app->quit(), 0);
  }

  auto app = launch();
  ASSERT_TRUE(click(*app, "document.querySelector('.feature-nav .recent-tab')"));
  EXPECT_TRUE(app->wait_for(
      "const cells = [...document.querySelectorAll('.emoji-section .emoji-cell')].map((c) => c.textContent);"
      "return document.querySelector('.section-head')?.textContent.startsWith('🕘 最近复制') &&"
      "       cells.length === 1 && cells[0] === '😄';"))
      << app->eval("return document.querySelector('.emoji-section').textContent;").dump();
  EXPECT_EQ(stored_recents(), Json({"1F604"})) << "reading the recents wrote nothing new";
  EXPECT_EQ(app->quit(), 0);
}

}  // namespace
}  // namespace pictorium
