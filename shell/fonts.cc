// The macOS font family the page asks for, made from this platform's fonts.
//
// The page's font stack is written for macOS: "PingFang SC" first, then system-ui and sans-serif.
// There, PingFang SC draws the Chinese text and the system fallback takes Apple Color Emoji for
// every emoji. Here none of the named families exist; system-ui and sans-serif resolve through
// fontconfig to the desktop's Latin sans (DejaVu Sans on Debian), which has monochrome outlines
// for about a hundred emoji (most of U+1F600..1F64F). WebKit takes a glyph from the first family in
// the stack that has one, so those emoji draw black and white and never reach the colour emoji
// font. Pointing system-ui and sans-serif at a CJK family does not help: Noto Sans CJK has
// monochrome glyphs of its own for 26 emoji (⚽ ⚾ 🆎 🈁 🉐 ...).
//
// So the shell defines "PingFang SC" for the page as two faces split by character: emoji drawn
// by the colour emoji font, everything else by the CJK sans. Where a face's font is not
// installed, the page falls back down its stack as before.
#include "app_private.h"

namespace shell {
namespace {

// Characters with an emoji presentation by default (Unicode's Emoji_Presentation), in the Basic
// Multilingual Plane; the emoji planes' blocks from U+1F000 wholesale, since every emoji added
// there since is one too and the colour font is skipped for a character it lacks; and the joiner,
// keycap, presentation selector and tag characters that hold emoji sequences together in one font.
// Text-default symbols (☺ ❤ ©) stay out: written with U+FE0F, WebKit already draws them in colour.
constexpr char kEmojiRange[] =
    "U+200D, U+20E3, U+231A-231B, U+23E9-23EC, U+23F0, U+23F3, U+25FD-25FE, U+2614-2615, "
    "U+2648-2653, U+267F, U+2693, U+26A1, U+26AA-26AB, U+26BD-26BE, U+26C4-26C5, U+26CE, U+26D4, "
    "U+26EA, U+26F2-26F3, U+26F5, U+26FA, U+26FD, U+2705, U+270A-270B, U+2728, U+274C, U+274E, "
    "U+2753-2755, U+2757, U+2795-2797, U+27B0, U+27BF, U+2B1B-2B1C, U+2B50, U+2B55, U+FE0F, "
    "U+1F000-1FAFF, U+E0020-E007F";

constexpr char kColourEmojiFont[] = "Noto Color Emoji";
constexpr char kChineseSansFont[] = "Noto Sans CJK SC";
constexpr char kPageFamily[] = "PingFang SC";

// One face per part, over the whole weight range: local() asks fontconfig for the family at the
// weight the text wants, so bold text gets the CJK font's bold face (the page allows no synthesis).
// Where the faces' ranges overlap the face defined last is tried first, so the emoji face comes last.
std::string platform_font_css() {
  const std::string common = std::string("font-family: \"") + kPageFamily + "\"; font-weight: 1 1000; ";
  std::string css = "@font-face { " + common + "src: local(\"" + kChineseSansFont + "\"); }\n";
  css += "@font-face { " + common + "src: local(\"" + kColourEmojiFont + "\"); unicode-range: " + kEmojiRange + "; }\n";
  return css;
}

}  // namespace

void install_platform_fonts(WebKitUserContentManager* manager) {
  const std::string css = platform_font_css();
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
      css.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(manager, sheet);
  webkit_user_style_sheet_unref(sheet);
}

}  // namespace shell
