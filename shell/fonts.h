// The page's font family on this platform (fonts.cc): plain C++, for the shell's parts and tests.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// One face of the page's "PingFang SC" (and of the names the shell defines like it): a font
// fontconfig finds by family name, or a font's bytes.
struct PageFontFace {
  std::string local_family;   // empty for a face made from `data`
  std::string_view data;      // the font file, compiled into the executable
  std::string unicode_range;  // CSS syntax; empty for every character
};

// The faces, the one WebKit tries first first: for a character, the first face whose range holds
// it and whose font has a glyph for it draws it.
std::vector<PageFontFace> page_font_faces();

// One family the shell defines for the page: a name of the page's font stack and its faces, the one
// WebKit tries first first.
struct PageFontFamily {
  std::string name;
  std::vector<PageFontFace> faces;
};

// The families the shell defines, in the order of the page's font stack: "PingFang SC" always, and
// each other name of the stack (generic families aside) that `installed` says this system lacks,
// with the same faces; the supplement's face only in the first of them (fonts.cc says why).
std::vector<PageFontFamily> page_font_families(const std::function<bool(const std::string&)>& installed);

// Whether fontconfig has a font WebKit would take for `family`: one named so, or one the
// configuration binds to that name strongly.
bool system_has_font_family(const std::string& family);

// The user script, run at document start, that adds the families' faces to the document's font set.
std::string platform_font_script();

}  // namespace shell
