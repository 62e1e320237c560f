// The recents list end to end: a real pointer click on an emoji in the real window, the real
// clipboard, the page's delayed save into the preference file, and a second run that shows the
// saved list on the Recent tab.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/app_harness.h"

namespace pictorium {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::App;
using test::Json;
using test::read_text;
using Clock = std::chrono::steady_clock;

// The page's quiet time after the last copy before it saves the recents.
constexpr auto kRecentsSaveDelay = 1600ms;

// The pointer's position in page coordinates minus its position in window coordinates: the
// menu bar and any frame above the web view. Measured by moving the X pointer between two
// points and reading where the page saw it.
struct PageOffset {
  long x = 0;
  long y = 0;
};

std::optional<PageOffset> measure_page_offset(App& app, unsigned long window) {
  app.eval(
      "if (!window.__pointerProbe) {"
      "  window.__pointerProbe = true;"
      "  addEventListener('mousemove', (e) => { window.__lastPointer = [e.clientX, e.clientY]; }, true);"
      "}"
      "window.__lastPointer = null; return null;");
  const std::string target = "xdotool mousemove --window " + std::to_string(window) + " ";
  app.x_command(target + "260 240");
  if (!app.wait_for("return window.__lastPointer !== null;")) return std::nullopt;
  const Json first = app.eval("return window.__lastPointer;");
  app.x_command(target + "300 300");
  const std::string moved = "const p = window.__lastPointer; return p[0] === " +
                            std::to_string(first[0].get<long>() + 40) + " && p[1] === " +
                            std::to_string(first[1].get<long>() + 60) + ";";
  if (!app.wait_for(moved)) return std::nullopt;
  const Json seen = app.eval("return window.__lastPointer;");
  return PageOffset{300 - seen[0].get<long>(), 300 - seen[1].get<long>()};
}

// Clicks the centre of the element that `element` (a script expression) names with the X
// pointer, as a user would. False when the element or the window cannot be found.
bool click(App& app, const std::string& element) {
  const unsigned long window = app.window_id();
  if (window == 0) return false;
  const auto offset = measure_page_offset(app, window);
  if (!offset) return false;
  const Json centre = app.eval("const e = " + element +
                               "; if (!e) return null; e.scrollIntoView({block: 'nearest'});"
                               "const r = e.getBoundingClientRect();"
                               "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];");
  if (!centre.is_array()) return false;
  app.x_command("xdotool mousemove --window " + std::to_string(window) + " " +
                std::to_string(centre[0].get<long>() + offset->x) + " " +
                std::to_string(centre[1].get<long>() + offset->y) + " click 1");
  return true;
}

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

  fs::path store_file() const { return home_ / ".local/share/com.corvane.pictorium/pictorium-store.json"; }

  // The stored `recentEmojis`, or null while the file or the key is missing.
  Json stored_recents() const {
    const Json file = Json::parse(read_text(store_file()), nullptr, false);
    return file.is_object() && file.contains("recentEmojis") ? file["recentEmojis"] : Json();
  }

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
