// The detail pane in the real window with the real host: the page's remote images and the GIF
// downloads come from a loopback HTTPS server. The web view reaches it through the server's CONNECT
// proxy (TLS errors ignored, test build only); the host's HTTP client through the same proxy
// (https_proxy) with the server's test CA, so the page keeps its compiled-in addresses.
//
// Screenshots of the pane go to $PICTORIUM_SCREENSHOT_DIR when it is set, else into the
// throwaway home.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "download_host_allowlist.h"
#include "support/app_harness.h"
#include "support/loopback_https_server.h"

namespace pictorium {
namespace {

namespace fs = std::filesystem;
using test::App;
using test::Json;

constexpr const char* kSaved = "GIF已保存到下载目录";
constexpr const char* kFailed = "GIF下载失败，请稍后再试";
constexpr const char* kPlatforms[] = {"apple", "google", "x", "facebook", "microsoft", "samsung", "whatsapp"};

// A GIF of one colour, made by ImageMagick.
std::string solid_gif(int size, const std::string& colour) {
  const std::string command =
      "convert -size " + std::to_string(size) + "x" + std::to_string(size) + " 'xc:" + colour + "' gif:-";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

std::string animated_path(const std::string& code) { return "/s/e/notoemoji/latest/" + code + "/512.gif"; }

// The page's part of a script: select by pressing the emoji's cell in the results of a search.
std::string select_script(const std::string& query, const std::string& emoji) {
  return R"JS(
    const input = document.querySelector('.search-box input');
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, )JS" +
         Json(query).dump() + R"JS();
    input.dispatchEvent(new Event('input', { bubbles: true }));
    await new Promise((done) => requestAnimationFrame(done));
    const cell = [...document.querySelectorAll('.emoji-list .emoji-cell')].find((c) => c.textContent === )JS" +
         Json(emoji).dump() + R"JS();
    if (!cell) return false;
    cell.click();
    return true;
  )JS";
}

// True once the image is decoded and drawn at its size.
std::string image_shown(const std::string& selector) {
  return "const img = document.querySelector(" + Json(selector).dump() +
         "); return !!img && img.complete && img.naturalWidth > 0 && img.getBoundingClientRect().height > 0;";
}

// Scrolls the pane until the animated image stands in its middle (an image loaded lazily may wait
// for that), then waits until it is drawn.
bool animated_image_in_view(App& app) {
  if (!app.wait_for("return !!document.querySelector('.animated-emoji-card img');")) return false;
  app.eval(R"JS(
    document.querySelector('.animated-emoji-card img').scrollIntoView({ block: 'center' });
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  )JS");
  return app.wait_for(image_shown(".animated-emoji-card img"));
}

std::string toast_shows(const std::string& text) {
  return "return document.querySelector('.toast')?.textContent === " + Json(text).dump() + ";";
}

class DetailPaneTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Only the proxy given to the host below; nothing from the environment.
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      unsetenv(name);
    }
    server_ = new loopback::LoopbackHttpsServer(
        std::vector<std::string>(DOWNLOAD_HOST_ALLOWLIST.begin(), DOWNLOAD_HOST_ALLOWLIST.end()));
    animated_gif_ = new std::string(solid_gif(64, "#e8553d"));
    ASSERT_GT(animated_gif_->size(), 20u) << "ImageMagick's convert made no GIF";
    const std::string preview = solid_gif(34, "#f6be3b");
    const std::string resource = solid_gif(88, "#5b9bd5");
    for (const char* code : {"1f600", "1f44d"}) {
      for (const char* platform : kPlatforms)
        server_->serve(std::string("/emoji-images/") + platform + "/" + code + ".webp", preview);
      server_->serve(std::string("/images/emoji/noto/") + code + ".png", resource);
      server_->serve(std::string("/images/emoji/apple/") + code + ".png", resource);
    }
    server_->serve(animated_path("1f600"), *animated_gif_);
    server_->serve(animated_path("1f44d"), *animated_gif_);

    test::LaunchOptions options;
    options.seams = {"loopback-downloads"};
    options.env["PICTORIUM_TEST_DOWNLOADS"] = Json{{"ca_file", server_->ca_file()}, {"low_speed_seconds", 5}}.dump();
    options.env["https_proxy"] = server_->proxy_url();
    app_ = App::launch(options).release();
    ASSERT_TRUE(app_->wait_for_page()) << app_->stderr_text();
    ASSERT_TRUE(app_->route_web_requests(server_->proxy_url()));
    if (const char* dir = std::getenv("PICTORIUM_SCREENSHOT_DIR"); dir && *dir) {
      shots_ = new fs::path(dir);
    } else {
      shots_ = new fs::path(app_->home() / "screenshots");
    }
    fs::create_directories(*shots_);
  }
  static void TearDownTestSuite() {
    if (app_) {
      EXPECT_EQ(app_->quit(), 0);
    }
    delete app_;
    delete server_;
    delete animated_gif_;
    delete shots_;
  }

  static void select(const std::string& query, const std::string& emoji) {
    ASSERT_EQ(app_->eval(select_script(query, emoji)), true) << "no cell " << emoji << " for " << query;
    ASSERT_TRUE(
        app_->wait_for("return document.querySelector('.detail-emoji')?.textContent === " + Json(emoji).dump()));
  }
  static void screenshot(const std::string& name) {
    const fs::path png = *shots_ / name;
    ASSERT_TRUE(app_->screenshot(png));
  }

  static fs::path downloads() { return app_->home() / "Downloads"; }
  static std::set<std::string> downloads_entries() { return test::entry_names(downloads()); }

  static inline App* app_ = nullptr;
  static inline loopback::LoopbackHttpsServer* server_ = nullptr;
  static inline std::string* animated_gif_ = nullptr;
  static inline fs::path* shots_ = nullptr;
};

TEST_F(DetailPaneTest, BeforeTheFirstSelectionShowsTheHint) {
  EXPECT_EQ(app_->eval("return document.querySelector('.detail-pane .detail-empty')?.textContent;"),
            "点击 emoji 后会显示详情");
  screenshot("detail-pane-empty.png");
}

TEST_F(DetailPaneTest, AnimatedDownloadSavesTheServedBytesAndSaysSo) {
  select("grinning face", "😀");
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(app_->wait_for(image_shown(".platform-preview-card:nth-child(" + std::to_string(i + 1) + ") img")))
        << app_->stderr_text();
  }
  ASSERT_TRUE(app_->wait_for("return !!document.querySelector('.animated-emoji-section');"));
  ASSERT_TRUE(app_->wait_for("return !document.querySelector('.toast');"));
  screenshot("detail-pane-grinning.png");
  ASSERT_TRUE(animated_image_in_view(*app_)) << app_->stderr_text();
  ASSERT_TRUE(app_->wait_for(image_shown(".gif-resource-card img")));
  screenshot("detail-pane-grinning-scrolled.png");

  // The animated image is drawn in the window in the served colour.
  const Json box = app_->eval(R"JS(
    const r = document.querySelector('.animated-emoji-card img').getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2, viewport: innerHeight };
  )JS");
  const fs::path png = app_->home() / "grinning.png";
  ASSERT_TRUE(app_->screenshot(png));
  std::istringstream size(app_->x_command("identify -format '%h' 'png:" + png.string() + "'"));
  int window_height = 0;
  size >> window_height;
  const int x = static_cast<int>(box["x"].get<double>());
  const int y = window_height - box["viewport"].get<int>() + static_cast<int>(box["y"].get<double>());
  const std::string pixel = app_->x_command("convert 'png:" + png.string() + "' -crop 1x1+" + std::to_string(x) + "+" +
                                            std::to_string(y) + " -depth 8 txt:- | tail -n 1");
  EXPECT_THAT(pixel, testing::HasSubstr("#E8553D")) << "at " << x << "," << y;

  ASSERT_EQ(app_->eval("document.querySelector('.gif-download-icon-button').click(); return true;"), true);
  ASSERT_TRUE(app_->wait_for(toast_shows(kSaved))) << app_->stderr_text();
  const fs::path saved = downloads() / "emoji-1f600-dynamic.gif";
  ASSERT_TRUE(fs::exists(saved));
  EXPECT_TRUE(test::read_text(saved) == *animated_gif_)
      << "saved " << fs::file_size(saved) << " bytes, served " << animated_gif_->size();
}

TEST_F(DetailPaneTest, AnimatedDownloadAnswered404SaysItFailedAndWritesNothing) {
  select("thumbs up", "👍️");
  ASSERT_TRUE(animated_image_in_view(*app_)) << app_->stderr_text();
  // The image host stops serving the file after the pane has shown it.
  server_->withdraw(animated_path("1f44d"));
  const auto before = downloads_entries();
  ASSERT_EQ(app_->eval("document.querySelector('.gif-download-icon-button').click(); return true;"), true);
  ASSERT_TRUE(app_->wait_for(toast_shows(kFailed))) << app_->stderr_text();
  EXPECT_EQ(downloads_entries(), before);
  EXPECT_FALSE(fs::exists(downloads() / "emoji-1f44d-dynamic.gif"));
  server_->serve(animated_path("1f44d"), *animated_gif_);
}

TEST_F(DetailPaneTest, ThumbsUpShowsItsSkinTones) {
  select("thumbs up", "👍️");
  EXPECT_EQ(app_->eval("return [...document.querySelectorAll('.skin-list button')].map((b) => b.textContent);"),
            (Json{"👍🏻", "👍🏼", "👍🏽", "👍🏾", "👍🏿"}));
  ASSERT_TRUE(app_->wait_for(image_shown(".platform-preview-card img")));
  // The toast of the cell's copy goes first, so that it hides nothing of the pane.
  ASSERT_TRUE(app_->wait_for("return !document.querySelector('.toast');"));
  // Selecting the emoji already selected keeps the pane's scroll position: back to the top.
  const auto scroll_to = [](const char* where) {
    return app_->eval(std::string("const p = document.querySelector('.detail-pane'); p.scrollTop = ") + where +
                      "; await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))); "
                      "return true;");
  };
  ASSERT_EQ(scroll_to("0"), true);
  screenshot("detail-pane-thumbs-up.png");
  ASSERT_EQ(scroll_to("p.scrollHeight"), true);
  screenshot("detail-pane-thumbs-up-scrolled.png");
}

}  // namespace
}  // namespace pictorium
