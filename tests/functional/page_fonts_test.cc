// The page's fonts in the real window: emoji draw in colour, Chinese text in the CJK sans.
//
// The page's font stack names macOS families; on Linux its generic families reach a Latin sans
// with monochrome outlines for many emoji, which then draw black and white, and Debian 12's colour
// emoji font lacks the newest emoji, which the shell's supplement draws. These tests look at the
// pixels the window shows and at the widths the text is measured at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>
#include <sstream>

#include "app_harness.h"

namespace pictorium::test {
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

// The pixels of a region of a PNG, read once, so that boxes in it are counted without running
// convert again. Boxes are in the PNG's coordinates.
class Picture {
 public:
  Picture(App& app, const fs::path& png, const Box& region) {
    std::ostringstream command;
    command << "convert 'png:" << png.string() << "' -crop " << region.width << "x" << region.height << "+"
            << region.x << "+" << region.y << " +repage -depth 8 txt:-";
    std::istringstream text(app.x_command(command.str()));
    for (std::string line; std::getline(text, line);) {
      int x, y, r, g, b;
      if (std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d", &x, &y, &r, &g, &b) != 5) continue;
      pixels_.push_back({region.x + x, region.y + y, r, g, b});
    }
  }
  // Pixels in `box` for which `test(r, g, b)` holds.
  template <class Test>
  int count(const Box& box, Test test) const {
    int n = 0;
    for (const auto& p : pixels_) {
      if (p.x >= box.x && p.x < box.x + box.width && p.y >= box.y && p.y < box.y + box.height && test(p.r, p.g, p.b)) ++n;
    }
    return n;
  }
  bool empty() const { return pixels_.empty(); }

 private:
  struct Pixel {
    int x, y, r, g, b;
  };
  std::vector<Pixel> pixels_;
};

// Tinted: a spread of at least 40 between the largest and smallest channel, which browns and the
// pale colours of artwork have and the greys of a box or a placeholder do not. Ink: anything
// darker or more tinted than the cells' white and the near-white of their borders.
bool tinted(int r, int g, int b) { return std::max({r, g, b}) - std::min({r, g, b}) >= 40; }
bool ink(int r, int g, int b) { return std::min({r, g, b}) < 200 || tinted(r, g, b); }

class PageFontsTest : public testing::Test {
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

// The records of Emoji 16.0 and 17.0, which Debian 12's Noto Color Emoji lacks: the shell's
// supplement draws them. Two are drawn in greys only.
struct Newest {
  const char* emoji;
  bool grey;
};
constexpr Newest kNewestRecords[] = {
    {"🫩", false}, {"🫆", false}, {"🪾", false}, {"🫜", false}, {"🪉", false}, {"🪏", false}, {"🫟", false},
    {"🇨🇶", false},  // Emoji 16.0
    {"🫪", false}, {"🫈", false}, {"🧑‍🩰", false}, {"🫍", true}, {"🫯", false}, {"🛘", true}, {"🪊", false},
    {"🪎", false},  // Emoji 17.0
};

// Each record's cell, scrolled into view in the real window. Its emoji is one glyph as wide as any
// other emoji (a sequence split in two is twice as wide; a glyph laid out before its font arrived
// keeps a fallback's width), inside its cell; the glyph's box is inked, and in colour where the
// artwork is (a box, the placeholder flag or an empty glyph is not); and no ink falls in the cell
// outside the glyph's box (the bitmap reaches 0.2 em above and below the line's em box).
TEST_F(PageFontsTest, NewestEmojiDrawInColourInsideTheirCells) {
  const fs::path png = app_->home() / "cell.png";
  for (const auto& [emoji, grey] : kNewestRecords) {
    SCOPED_TRACE(emoji);
    const std::string find = "const emoji = " + Json(emoji).dump() + R"JS(;
      const symbol = [...document.querySelectorAll('.emoji-cell .emoji-symbol')].find((e) => e.textContent === emoji);
    )JS";
    // Sections render their grid once near the visible part of the list: bring them in one by one.
    ASSERT_TRUE(app_->wait_for(find + R"JS(
      if (symbol) return true;
      const next = [...document.querySelectorAll('[data-group-id]')].find((g) => !g.querySelector('.emoji-cell'));
      next?.scrollIntoView({ block: 'start', behavior: 'instant' });
      return false;
    )JS")) << "a cell shows the record";
    const Json found = app_->eval(find + R"JS(
      symbol.scrollIntoView({ block: 'center', behavior: 'instant' });
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      const box = (e) => { const r = e.getBoundingClientRect(); return { x: r.left, y: r.top, width: r.width, height: r.height }; };
      const reference = document.querySelector('.emoji-cell .emoji-symbol');
      return { cell: box(symbol.closest('.emoji-cell')), symbol: box(symbol), one: box(reference).width,
               viewport: innerHeight };
    )JS");
    ASSERT_TRUE(found.is_object());
    const Json& cell = found["cell"];
    const Json& symbol = found["symbol"];
    EXPECT_NEAR(symbol["width"].get<double>(), found["one"].get<double>(), 0.5) << found;
    EXPECT_GE(symbol["x"].get<double>(), cell["x"].get<double>()) << found;
    EXPECT_LE(symbol["x"].get<double>() + symbol["width"].get<double>(),
              cell["x"].get<double>() + cell["width"].get<double>()) << found;

    ASSERT_TRUE(app_->screenshot(png));
    // The web view fills the window below the menu bar.
    std::istringstream size(app_->x_command("identify -format '%w %h' 'png:" + png.string() + "'"));
    int window_width = 0, window_height = 0;
    size >> window_width >> window_height;
    const int top = window_height - found["viewport"].get<int>();
    const auto box = [&](const Json& r, int inset_x, int inset_y) {
      return Box{static_cast<int>(std::ceil(r["x"].get<double>())) + inset_x,
                 top + static_cast<int>(std::ceil(r["y"].get<double>())) + inset_y,
                 static_cast<int>(r["width"].get<double>()) - 2 * inset_x,
                 static_cast<int>(r["height"].get<double>()) - 2 * inset_y};
    };
    const Box glyph = box(symbol, 0, 0);
    const Box glyph_reach = box(symbol, -2, -static_cast<int>(std::ceil(0.2 * symbol["height"].get<double>())));
    const Box inside = box(cell, 3, 3);  // within the cell's border and rounded corners
    const Picture picture(*app_, png, box(cell, -4, -4));
    const double area = glyph.width * glyph.height;
    EXPECT_GT(picture.count(glyph, ink) / area, 0.15) << "the glyph is drawn";
    if (!grey) {
      EXPECT_GT(picture.count(glyph, tinted) / area, 0.1) << "in colour";
    }
    EXPECT_EQ(picture.count(inside, ink), picture.count(glyph_reach, ink)) << "no ink outside the glyph's box";
  }
}

// Every record's emoji and every skin-tone variant, measured in the page's own font in the real
// window: each is exactly as wide as one emoji. A sequence drawn in pieces is two or more glyphs
// wide, a box or a monochrome fallback glyph narrower; this is WebKit's own choice of font for each
// sequence, fallbacks included, which the shaping unit test can only model.
TEST_F(PageFontsTest, EveryCatalogueEmojiIsOneGlyphWide) {
  std::string listing;
  if (FILE* pipe = popen(("node '" + std::string(PICTORIUM_SOURCE_DIR) + "/tools/catalogue-emoji.mjs'").c_str(), "r")) {
    char buffer[65536];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) listing.append(buffer, n);
    pclose(pipe);
  }
  Json texts = Json::array();
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    const auto tab = line.find('\t');
    texts.push_back(line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1));
  }
  ASSERT_EQ(texts.size(), 1914u + 2030u);
  const Json wrong = app_->eval("const texts = " + texts.dump() + R"JS(;
    const box = document.createElement('div');
    box.style.cssText = 'position:absolute;left:0;top:0;font-size:31px;white-space:nowrap;visibility:hidden';
    const spans = ['😀', ...texts].map((text) => {
      const span = document.createElement('span');
      span.textContent = text;
      box.append(span, document.createElement('br'));
      return span;
    });
    document.body.append(box);
    const widths = spans.map((span) => span.getBoundingClientRect().width);
    box.remove();
    return texts.map((text, i) => [text, widths[i + 1]]).filter(([, width]) => Math.abs(width - widths[0]) > 0.5)
      .concat(widths[0] > 31 ? [] : [['😀', widths[0]]]);
  )JS");
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " not one emoji wide (text, width): " << wrong;
}

}  // namespace
}  // namespace pictorium::test
