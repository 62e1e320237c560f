// The page's fonts in the real window: emoji draw in colour, Chinese text in the CJK sans.
//
// The page's font stack names macOS families; on Linux its generic families reach a Latin sans
// with monochrome outlines for many emoji, which then draw black and white. These tests look at
// the pixels the window shows and at the font the text is measured in.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "app_harness.h"

namespace pictorium::testing {
namespace {

namespace fs = std::filesystem;

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};

// The share of pixels in `box` of the PNG that are clearly coloured: the spread between their
// largest and smallest channel is at least 96 of 255. Black, white and the grey of antialiased
// outlines all have a spread near 0.
double coloured_share(App& app, const fs::path& png, const Box& box) {
  std::ostringstream command;
  command << "convert 'png:" << png.string() << "' -crop " << box.width << "x" << box.height << "+" << box.x << "+"
          << box.y << " +repage -depth 8 txt:-";
  std::istringstream text(app.x_command(command.str()));
  int pixels = 0, coloured = 0;
  for (std::string line; std::getline(text, line);) {
    int x, y, r, g, b;
    if (std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d", &x, &y, &r, &g, &b) != 5) continue;
    ++pixels;
    if (std::max({r, g, b}) - std::min({r, g, b}) >= 96) ++coloured;
  }
  return pixels == 0 ? -1.0 : static_cast<double>(coloured) / pixels;
}

class PageFontsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = App::launch();
    ASSERT_TRUE(app_->wait_for_page()) << app_->stderr_text();
  }
  std::unique_ptr<App> app_;
};

// Yellow faces whose code points the Latin sans also covers with a monochrome outline: drawn from
// it, they would show no colour at all.
TEST_F(PageFontsTest, FacesInTheGridAndTheRailDrawInColour) {
  const Json found = app_->eval(R"JS(
    const faces = ['😀', '😃', '😄', '😁', '😆', '😅', '😂', '🙂', '🙃', '😉', '😊'];
    const inView = (e) => {
      const r = e.getBoundingClientRect();
      return r.width > 0 && r.top >= 0 && r.bottom <= innerHeight && r.right <= innerWidth;
    };
    const glyphs = [...document.querySelectorAll('.emoji-symbol, .category-icon')]
      .filter((e) => faces.includes(e.textContent) && inView(e));
    return {
      viewport: innerHeight,
      glyphs: glyphs.map((e) => {
        const r = e.getBoundingClientRect();
        return { text: e.textContent, where: e.className, x: r.left, y: r.top, width: r.width, height: r.height };
      }),
    };
  )JS");
  ASSERT_GE(found["glyphs"].size(), 5u) << "the first group's faces and the rail's icon are on screen: " << found;

  const fs::path png = app_->home() / "window.png";
  ASSERT_TRUE(app_->screenshot(png));
  // The web view fills the window below the menu bar: page y + (window height - viewport height).
  std::istringstream size(app_->x_command("identify -format '%w %h' 'png:" + png.string() + "'"));
  int window_width = 0, window_height = 0;
  size >> window_width >> window_height;
  const int top = window_height - found["viewport"].get<int>();
  ASSERT_GT(top, 0) << "the menu bar sits above the page";

  for (const auto& glyph : found["glyphs"]) {
    SCOPED_TRACE(glyph.dump());
    const Box box{static_cast<int>(glyph["x"].get<double>()), top + static_cast<int>(glyph["y"].get<double>()),
                  static_cast<int>(glyph["width"].get<double>()), static_cast<int>(glyph["height"].get<double>())};
    // A colour face is mostly yellow; a monochrome outline has next to no coloured pixel.
    EXPECT_GT(coloured_share(*app_, png, box), 0.2);
  }
}

// Text in the page's own font stack measures exactly as in Noto Sans CJK SC: its Latin and Chinese
// both come from the CJK sans, not from the Latin sans with a fallback for the Chinese.
TEST_F(PageFontsTest, ChineseTextUsesTheChineseSans) {
  const Json widths = app_->eval(R"JS(
    const measure = (family) => {
      const span = document.createElement('span');
      span.textContent = '笑脸 171 个 Smileys';
      span.style.cssText = 'position:absolute;white-space:nowrap;font-size:40px;' + (family ? `font-family:${family}` : '');
      document.body.append(span);
      const width = span.getBoundingClientRect().width;
      span.remove();
      return width;
    };
    return { page: measure(''), cjk: measure('"Noto Sans CJK SC"'), latin: measure('"DejaVu Sans"') };
  )JS");
  EXPECT_NE(widths["cjk"], widths["latin"]) << "the two fonts tell apart: " << widths;
  EXPECT_EQ(widths["page"], widths["cjk"]) << widths;
}

}  // namespace
}  // namespace pictorium::testing
