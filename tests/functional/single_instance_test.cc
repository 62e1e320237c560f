// One process per user's preferences. On the session bus a second launch hands over to the
// running application, which brings its window forward, and ends; without a bus both run, and the
// later one keeps off the preference file, so that quitting it cannot undo the first one's changes.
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
using test::Json;
using Clock = std::chrono::steady_clock;

const std::string kHeart = "document.querySelectorAll('.detail-pane .detail-icon-button')[1]";

// The X window that has the keyboard focus.
unsigned long focused_window(App& app) {
  const std::string out = app.x_command("xdotool getwindowfocus");
  return out.empty() ? 0 : std::stoul(out);
}

TEST(SingleInstance, ASecondLaunchPresentsTheRunningWindowAndEndsWithStatusZero) {
  auto first = App::launch();
  ASSERT_TRUE(first->wait_for_page());
  const unsigned long window = first->window_id();
  ASSERT_NE(window, 0u);
  first->eval("window.__firstPage = true; return null;");
  // Another window has the focus: the root window, there being no window manager.
  first->x_command("xdotool windowfocus --sync $(xdotool search --maxdepth 0 --name '' | head -1)");
  ASSERT_NE(focused_window(*first), window);
  const std::string windows_before = first->x_command("xdotool search --name '^Pictorium$'");

  // The program as installed, in the same desktop session and with the same preferences.
  auto second = App::launch({.executable = fs::path(PICTORIUM_BINARY_DIR) / "src/pictorium",
                             .home = first->home(),
                             .same_session_as = first.get()});
  EXPECT_EQ(second->wait_exit(), 0) << second->stderr_text();

  const auto deadline = Clock::now() + 20s;
  while (focused_window(*first) != window && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(focused_window(*first), window) << "the running window is presented";
  EXPECT_EQ(first->x_command("xdotool search --name '^Pictorium$'"), windows_before) << "no other window opened";
  EXPECT_EQ(first->eval("return window.__firstPage === true;"), Json(true)) << "the page was not loaded again";
  EXPECT_EQ(first->quit(), 0);
}

// Selects the emoji of the list's `index`th cell and presses its heart; answers the emoji.
std::string heart_cell(App& app, int index) {
  const std::string cell = "document.querySelectorAll('.emoji-list .emoji-cell')[" + std::to_string(index) + "]";
  const Json emoji = app.eval("return " + cell + ".textContent;");
  EXPECT_TRUE(test::click(app, cell));
  EXPECT_TRUE(app.wait_for("return document.querySelector('.detail-emoji')?.textContent === " + emoji.dump() + ";"));
  EXPECT_TRUE(test::click(app, kHeart));
  EXPECT_TRUE(app.wait_for("return " + kHeart + ".title === '取消收藏';"));
  return emoji.get<std::string>();
}

// Two windows on one profile without a session bus: the later one opened the store first, then
// the first one saved a favourite. The later process must not write its older copy back on quit.
TEST(SingleInstance, WithoutASessionBusALaterProcessLeavesThePreferenceFileToTheFirst) {
  test::LaunchOptions options;
  options.session_bus = false;
  auto first = App::launch(options);
  ASSERT_TRUE(first->wait_for_page());
  options.home = first->home();
  auto later = App::launch(options);
  ASSERT_TRUE(later->wait_for_page()) << "both processes run";

  EXPECT_EQ(later->invoke("plugin:store|load", {{"path", "pictorium-store.json"}}),
            (Json{{"ok", false}, {"error", "another process of the application holds the stores of its data folder"}}));
  EXPECT_EQ(heart_cell(*later, 1), "😃");
  EXPECT_TRUE(later->wait_for("return JSON.parse(localStorage.getItem('favorites') ?? '[]')[0] === '1F603';"))
      << "the later window keeps its favourite in local storage";

  EXPECT_EQ(heart_cell(*first, 0), "😀");
  const auto deadline = Clock::now() + 20s;
  while (test::stored_preference(first->home(), "favorites") != Json({"1F600"}) && Clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(test::stored_preference(first->home(), "favorites"), Json({"1F600"}));

  EXPECT_EQ(later->quit(), 0);
  EXPECT_EQ(test::stored_preference(first->home(), "favorites"), Json({"1F600"}))
      << "the later process's quit left the first one's change in place";
  EXPECT_EQ(first->quit(), 0);
  EXPECT_EQ(test::stored_preference(first->home(), "favorites"), Json({"1F600"}));
}

}  // namespace
}  // namespace pictorium
