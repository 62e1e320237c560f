// The window as a user sees it, in the real host under Xvfb: the page's size under the menu bar,
// the menus, the cells' tooltips and the narrow layout's category rail.
#include <gtest/gtest.h>

#include <regex>
#include <utility>

#include "app_harness.h"

namespace pictorium::test {
namespace {

using Clock = std::chrono::steady_clock;

// The X window's size, as xwininfo reports it.
std::pair<int, int> window_size(App& app) {
  const std::string info = app.x_command("xwininfo -id " + std::to_string(app.window_id()));
  std::smatch w;
  std::smatch h;
  if (!std::regex_search(info, w, std::regex(R"(Width: (\d+))")) ||
      !std::regex_search(info, h, std::regex(R"(Height: (\d+))"))) {
    ADD_FAILURE() << info;
    return {0, 0};
  }
  return {std::stoi(w[1]), std::stoi(h[1])};
}

// The smallest size the window asks the window manager for.
std::pair<int, int> minimum_size_hint(App& app) {
  const std::string hints = app.x_command("xprop -id " + std::to_string(app.window_id()) + " WM_NORMAL_HINTS");
  std::smatch m;
  if (!std::regex_search(hints, m, std::regex(R"(minimum size: (\d+) by (\d+))"))) {
    ADD_FAILURE() << hints;
    return {0, 0};
  }
  return {std::stoi(m[1]), std::stoi(m[2])};
}

// Resizes the window as a window manager would and waits until the page has the new width.
void resize(App& app, int width, int height, int page_width) {
  app.x_command("xdotool windowsize " + std::to_string(app.window_id()) + " " + std::to_string(width) + " " +
                std::to_string(height));
  ASSERT_TRUE(app.wait_for("if (innerWidth !== " + std::to_string(page_width) + ") return false;" +
                           "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));"
                           "return true;"))
      << "the page never became " << page_width << "px wide";
}

// The page's viewport and how far its document reaches: more than the viewport means the page
// itself scrolls, with a scroll bar of its own.
Json page_extent(App& app) {
  return app.eval(R"JS(
    const root = document.scrollingElement;
    return { width: innerWidth, height: innerHeight, scrollWidth: root.scrollWidth, scrollHeight: root.scrollHeight };
  )JS");
}

class WindowAppearanceTest : public testing::Test {
 protected:
  void SetUp() override {
    app_ = App::launch();
    ASSERT_TRUE(app_->wait_for_page()) << app_->stderr_text();
  }
  std::unique_ptr<App> app_;
};

TEST_F(WindowAppearanceTest, ThePageGetsTheConfiguredSizeAndMinimumBelowTheMenuBar) {
  const auto [width, height] = window_size(*app_);
  const Json start = page_extent(*app_);
  EXPECT_EQ(start["width"], 1120);
  EXPECT_EQ(start["height"], 760);
  const int menu_bar = height - start["height"].get<int>();
  EXPECT_EQ(width, 1120);
  EXPECT_GT(menu_bar, 0) << "the menu bar is kept above the page";

  // The window's minimum is the page's plus the same menu bar; at that size the page is exactly
  // its minimum.
  const auto [min_width, min_height] = minimum_size_hint(*app_);
  EXPECT_EQ(min_width, 420);
  EXPECT_EQ(min_height, 520 + menu_bar);
  resize(*app_, min_width, min_height, 420);
  const Json smallest = page_extent(*app_);
  EXPECT_EQ(smallest["height"], 520);

  for (const auto& [why, extent] : {std::pair{"at the configured size", start}, {"at the minimum size", smallest}}) {
    SCOPED_TRACE(why);
    EXPECT_LE(extent["scrollWidth"], extent["width"]) << "the page scrolls sideways: " << extent;
    EXPECT_LE(extent["scrollHeight"], extent["height"]) << "the page scrolls: " << extent;
  }
}

TEST_F(WindowAppearanceTest, TheMenuBarShowsNoEmptyMenuAndKeepsItsKeys) {
  const Json menus = app_->menu_bar();
  ASSERT_TRUE(menus.is_array()) << menus;
  std::vector<std::string> labels;
  std::map<std::string, Json> accels;
  for (const auto& menu : menus) {
    labels.push_back(menu["label"]);
    EXPECT_FALSE(menu["items"].empty()) << menu["label"] << " would open empty";
    for (const auto& item : menu["items"]) {
      EXPECT_TRUE(item["enabled"]) << item;
      accels[item["action"]] = item["accels"];
    }
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Pictorium", "File", "Edit", "View", "Window"}));
  EXPECT_EQ(accels["app.quit"], Json::array({"<Control>q"}));
  EXPECT_EQ(accels["app.close-window"], Json::array({"<Control>w"}));
  EXPECT_EQ(accels["app.fullscreen"], Json::array({"F11"}));
}

TEST_F(WindowAppearanceTest, ACellsTooltipShowsItsNameOnOneLine) {
  const int page_top = window_size(*app_).second - page_extent(*app_)["height"].get<int>();
  Json tip;
  // Polls the tooltip until `wanted` holds; `every_second` runs once a second meanwhile.
  const auto wait_tooltip = [&](auto wanted, auto every_second) {
    auto next = Clock::now() + 1s;
    for (const auto deadline = Clock::now() + 15s; Clock::now() < deadline;) {
      tip = app_->tooltip();
      if (tip.is_object() && wanted(tip)) return true;
      if (Clock::now() >= next) {
        every_second();
        next += 1s;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  };
  // Short and long Chinese names (the longest has a space GTK may break at) and an English one.
  for (const std::string name : {"红心", "火上之心", "坐电动轮椅的男人: 面向右边", "DVD"}) {
    SCOPED_TRACE(name);
    const std::string quoted = Json(name).dump();
    // The pointer leaves every title first, so that the tooltip below is this cell's own.
    app_->move_pointer(4, page_top + 4);
    ASSERT_TRUE(wait_tooltip([](const Json& t) { return t["shown"] == false; }, [] {})) << tip;
    app_->eval(R"JS(
      const input = document.querySelector('.search-box input');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, )JS" +
               quoted + R"JS();
      input.dispatchEvent(new Event('input', { bubbles: true }));
      return null;
    )JS");
    const std::string find = "[...document.querySelectorAll('.emoji-cell')].find((c) => c.title === " + quoted + ")";
    ASSERT_TRUE(app_->wait_for("if (!" + find + ") return false;" +
                               "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));"
                               "return true;"));
    const Json cell = app_->eval("const r = " + find +
                                 ".getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];");
    const int x = cell[0].get<int>();
    const int y = page_top + cell[1].get<int>();
    app_->move_pointer(x, y);
    // GTK drops a tooltip still waiting to show when the previous one's browse mode ends (half a
    // second after it hid), and asks again only on the next pointer motion, which a hand on a
    // mouse always makes: so does the wait, a pixel at a time, staying on the cell.
    int nudge = 0;
    const auto twitch = [&] { app_->move_pointer(x + (++nudge % 2), y); };
    ASSERT_TRUE(wait_tooltip([&](const Json& t) { return t["shown"] == true && t["text"] == name; }, twitch)) << tip;
    EXPECT_EQ(tip["lines"], 1) << tip;
  }
}

TEST_F(WindowAppearanceTest, AtSixHundredPixelsTheRailKeepsItsBottomPaddingAboveItsScrollBar) {
  resize(*app_, 600, window_size(*app_).second, 600);
  // A fresh page at this width: the rail's first layout is the narrow one.
  app_->eval("window.__before_reload = true; location.reload(); return null;");
  ASSERT_TRUE(app_->wait_for(
      "const root = document.getElementById('root');"
      "if (window.__before_reload || document.readyState !== 'complete' || !root || !root.childElementCount) return false;"
      "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));"
      "return true;"));
  const Json rail = app_->eval(R"JS(
    const rail = document.querySelector('.category-rail');
    const button = rail.querySelector('button').getBoundingClientRect();
    return {
      innerWidth,
      overflows: rail.scrollWidth > rail.clientWidth,
      scrollBar: rail.offsetHeight - rail.clientHeight,
      gap: rail.clientHeight - (button.bottom - rail.getBoundingClientRect().top),
    };
  )JS");
  EXPECT_EQ(rail["innerWidth"], 600);
  EXPECT_TRUE(rail["overflows"]) << rail;
  EXPECT_EQ(rail["scrollBar"], 8) << "the scroll bar has its own 8px under the rail: " << rail;
  EXPECT_EQ(rail["gap"], 10) << "the buttons keep the style's 10px above it: " << rail;
}

}  // namespace
}  // namespace pictorium::test
