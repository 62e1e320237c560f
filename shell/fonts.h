// The page's font family on this platform (fonts.cc): plain C++, for the shell's parts and tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell {

// One face of the page's "PingFang SC": a font fontconfig finds by family name, or a font's bytes.
struct PageFontFace {
  std::string local_family;   // empty for a face made from `data`
  std::string_view data;      // the font file, compiled into the executable
  std::string unicode_range;  // CSS syntax; empty for every character
};

// The faces, the one WebKit tries first first: for a character, the first face whose range holds
// it and whose font has a glyph for it draws it.
std::vector<PageFontFace> page_font_faces();

// The user script, run at document start, that adds the faces to the document's font set.
std::string platform_font_script();

}  // namespace shell
