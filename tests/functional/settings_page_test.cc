// The settings page in the real window: the size slider moved with real keys saves into the
// preference file and the next run starts at that size; "立即更新" hands the answer's address to
// the system opener (a fake one first on PATH); and the page as it looks, in three screenshots.
//
// The update service's address is compiled into the page and names no reachable host, so the
// page's fetch of that one address is answered inside the page; everything from the button on is
// the real host.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app_version.h"
#include "support/app_harness.h"
#include "support/fake_opener.h"

namespace pictorium {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::App;
using test::Json;
using test::read_text;

constexpr const char* kDownloadUrl = "https://downloads.pictorium.invalid/pictorium-0.2.0?from=settings&os=linux";

// Answers the page's update check with `data` and records the address it asked. Other requests
// go to the web view's own fetch.
std::string answer_update_check(const Json& data) {
  return "const data = " + data.dump() +
         ";"
         "const fetchOfTheWebView = window.fetch;"
         "window.__updateRequests = [];"
         "window.fetch = async (input, init) => {"
         "  const url = String(input);"
         "  if (!url.includes('/desktop/app/update?')) return fetchOfTheWebView(input, init);"
         "  window.__updateRequests.push(url);"
         "  return new Response(JSON.stringify({ code: 0, msg: '', data }),"
         "                      { status: 200, headers: { 'Content-Type': 'application/json' } });"
         "};"
         "return null;";
}

// Clicks an element by script; the keys and pointer that matter here are real X input.
std::string click(const std::string& selector) {
  return "document.querySelector(" + Json(selector).dump() + ").click(); return null;";
}

struct Rgb {
  int r, g, b;
};

// The share of pixels in the element's box of the PNG that have exactly `colour`.
double colour_share(App& app, const fs::path& png, const Json& box, int page_top, Rgb colour) {
  std::ostringstream command;
  command << "convert 'png:" << png.string() << "' -crop " << box["w"].get<int>() << "x" << box["h"].get<int>() << "+"
          << box["x"].get<int>() << "+" << page_top + box["y"].get<int>() << " +repage -depth 8 txt:-";
  std::istringstream text(app.x_command(command.str()));
  int pixels = 0, matching = 0;
  for (std::string line; std::getline(text, line);) {
    int x, y, r, g, b;
    if (std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d", &x, &y, &r, &g, &b) != 5) continue;
    ++pixels;
    if (r == colour.r && g == colour.g && b == colour.b) ++matching;
  }
  return pixels == 0 ? -1.0 : static_cast<double>(matching) / pixels;
}

std::string box_of(const std::string& selector) {
  return "const r = document.querySelector(" + Json(selector).dump() +
         ").getBoundingClientRect();"
         "return { x: Math.round(r.left), y: Math.round(r.top), w: Math.round(r.width), h: Math.round(r.height) };";
}

// Presses the element's centre with the real pointer. A real press is also what gives the web view
// the keyboard: keys sent after only a focus change of the X window never reach the page.
void press(App& app, const std::string& selector) {
  const std::string window = std::to_string(app.window_id());
  std::istringstream geometry(app.x_command("xdotool getwindowgeometry --shell " + window));
  int height = 0;
  for (std::string line; std::getline(geometry, line);) {
    if (line.starts_with("HEIGHT=")) height = std::stoi(line.substr(7));
  }
  const Json box = app.eval(box_of(selector));
  const int top = height - app.eval("return innerHeight;").get<int>();
  const int x = box["x"].get<int>() + box["w"].get<int>() / 2;
  const int y = top + box["y"].get<int>() + box["h"].get<int>() / 2;
  app.x_command("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                " click 1");
}

class SettingsPageTest : public testing::Test {
 protected:
  void SetUp() override { home_ = test::make_temp_dir("pictorium-settings"); }
  void TearDown() override { fs::remove_all(home_); }

  std::unique_ptr<App> launch(std::map<std::string, std::string> env = {}) {
    test::LaunchOptions options;
    options.home = home_;
    options.env = std::move(env);
    auto app = App::launch(options);
    EXPECT_TRUE(app->wait_for_page()) << app->stderr_text();
    return app;
  }

  void open_settings(App& app) {
    app.eval(click(".settings-fab"));
    ASSERT_TRUE(app.wait_for("return document.querySelector('.settings-page') !== null;", 10s));
  }

  // Where the screenshots go: PICTORIUM_SCREENSHOT_DIR to keep them, else the throwaway home.
  fs::path screenshot(App& app, const std::string& name) {
    const char* keep = std::getenv("PICTORIUM_SCREENSHOT_DIR");
    const fs::path png = (keep && *keep ? fs::path(keep) : home_) / name;
    EXPECT_TRUE(app.screenshot(png)) << name;
    return png;
  }

  // Height of whatever sits above the page in the window (the menu bar): window minus viewport.
  int page_top(App& app, const fs::path& png) {
    std::istringstream size(app.x_command("identify -format '%w %h' 'png:" + png.string() + "'"));
    int width = 0, height = 0;
    size >> width >> height;
    return height - app.eval("return innerHeight;").get<int>();
  }

  fs::path store_file() const { return test::preference_file(home_); }

  Json stored(const std::string& key) const { return test::stored_preference(home_, key); }

  fs::path home_;
};

TEST_F(SettingsPageTest, ArrowKeysOnTheSliderSaveTheSizeAndTheNextRunStartsAtIt) {
  {
    auto app = launch();
    open_settings(*app);
    EXPECT_EQ(app->eval("return document.querySelector('.settings-card-head > span').textContent;"), Json("31px"));
    // Pressing the slider's text focuses the slider without moving it.
    press(*app, ".emoji-size-control > span");
    ASSERT_TRUE(app->wait_for("return document.activeElement?.type === 'range';", 10s));
    EXPECT_EQ(app->eval("return document.querySelector('.emoji-size-control input').value;"), Json("31"));

    // Which event, if any, was being handled when the page wrote the size to local storage.
    app->eval(
        "window.__sizeWrites = [];"
        "const setItem = Storage.prototype.setItem;"
        "Storage.prototype.setItem = function (key, value) {"
        "  if (key === 'emojiSize') window.__sizeWrites.push([value, window.event?.type ?? null]);"
        "  return setItem.call(this, key, value);"
        "};"
        "return null;");
    app->x_command("xdotool key --delay 50 Right Right Right");
    const std::string head = "document.querySelector('.settings-card-head > span').textContent";
    ASSERT_TRUE(app->wait_for("return " + head + " === '34px';", 10s)) << app->eval("return " + head + ";");
    EXPECT_EQ(app->eval("return getComputedStyle(document.querySelector('.emoji-size-preview span')).fontSize;"),
              Json("34px"));
    // Each key release saved the size it left.
    EXPECT_TRUE(app->wait_for("return window.__sizeWrites.length >= 3;", 10s));
    const Json writes = app->eval("return window.__sizeWrites;");
    EXPECT_EQ(writes[0], Json({"32", "keyup"})) << writes;
    EXPECT_EQ(writes[writes.size() - 1], Json({"34", "keyup"})) << writes;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (stored("emojiSize") != Json(34) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(stored("emojiSize"), Json(34)) << read_text(store_file());
    EXPECT_EQ(app->quit(), 0);
  }

  auto app = launch();
  EXPECT_EQ(app->eval("return document.querySelector('.app-shell').style.getPropertyValue('--emoji-size');"),
            Json("34px"));
  EXPECT_EQ(app->eval("return getComputedStyle(document.querySelector('.emoji-symbol')).fontSize;"), Json("34px"));
  open_settings(*app);
  EXPECT_EQ(app->eval("return document.querySelector('.emoji-size-control input').value;"), Json("34"));
  EXPECT_EQ(app->quit(), 0);
}

TEST_F(SettingsPageTest, UpdateNowRunsTheSystemOpenerWithTheAnswersAddress) {
  const fs::path bin = home_ / "bin";
  test::install_fake_opener(bin);
  const fs::path args_log = home_ / "opener-args.json";
  auto app = launch({{"PATH", bin.string() + ":/usr/bin:/bin"}, {"ARGS_LOG", args_log.string()}});

  open_settings(*app);
  const fs::path plain = screenshot(*app, "settings-default.png");
  const int top = page_top(*app, plain);
  ASSERT_GT(top, 0) << "the menu bar sits above the page";

  app->eval(answer_update_check({{"hasUpdate", true},
                                 {"latestVersion", "0.2.0"},
                                 {"releaseNotes", "修复若干问题，提升启动速度。"},
                                 {"downloadUrl", kDownloadUrl}}));
  app->eval(click(".settings-actions .secondary-button"));
  ASSERT_TRUE(app->wait_for("return document.querySelector('.status-pill')?.textContent === '有新版本';", 10s));
  // This build names its platform "desktop": WebKitGTK's user agent names neither Windows nor macOS.
  const Json requested = app->eval("return window.__updateRequests;");
  ASSERT_EQ(requested.size(), 1u);
  const std::string version{config::kVersion};
  // Form-encoded: of a version's characters only the "+" before build metadata is escaped.
  std::string query_version;
  for (const char c : version) query_version += c == '+' ? std::string("%2B") : std::string(1, c);
  EXPECT_TRUE(
      requested[0].get<std::string>().ends_with("/desktop/app/update?version=" + query_version + "&platform=desktop"))
      << requested;
  EXPECT_EQ(app->eval("return [...document.querySelectorAll('.settings-info-list > div')].map((r) => r.textContent);"),
            Json({"当前版本" + version, "最新版本0.2.0", "更新状态发现新版本 0.2.0",
                  "更新说明修复若干问题，提升启动速度。"}));

  // The real window paints the page's colours: the pill and the primary button.
  const fs::path found = screenshot(*app, "settings-update-found.png");
  EXPECT_GT(colour_share(*app, found, app->eval(box_of(".status-pill")), top, {0xff, 0xf5, 0xe6}), 0.5);
  EXPECT_GT(colour_share(*app, found, app->eval(box_of(".settings-actions .primary-button")), top, {0x1f, 0x8a, 0x70}),
            0.5);

  app->eval(click(".settings-actions .primary-button"));
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!fs::exists(args_log) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(fs::exists(args_log)) << app->stderr_text();
  // Written by the opener when it starts; read again until it is whole.
  Json args;
  while ((args = Json::parse(read_text(args_log), nullptr, false)).is_discarded() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(args, Json::array({kDownloadUrl}));
  // A successful opening leaves the status as it was.
  EXPECT_TRUE(app->wait_for(
      "return document.querySelector('.settings-info-list').textContent.includes('发现新版本 0.2.0');", 5s));

  // A window 600px wide stacks each row's label over its value.
  app->x_command("xdotool windowsize " + std::to_string(app->window_id()) + " 600 760");
  ASSERT_TRUE(app->wait_for("return innerWidth === 600;", 10s)) << app->eval("return innerWidth;");
  EXPECT_EQ(app->eval("return [...document.querySelectorAll('.settings-info-list > div')].every((row) => {"
                      "  const [label, value] = [...row.children].map((c) => c.getBoundingClientRect());"
                      "  return label.bottom <= value.top && label.left === value.left;"
                      "});"),
            Json(true));
  screenshot(*app, "settings-600.png");
  EXPECT_EQ(app->quit(), 0);
}

}  // namespace
}  // namespace pictorium
