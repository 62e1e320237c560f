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
// installed, the page falls back down its stack as before. The family can go when the page's stack
// names fonts this platform has before system-ui, or when WebKit's fallback prefers a colour emoji
// font for emoji over a monochrome glyph of the first family.
//
// Debian 12's Noto Color Emoji (2.042) predates Emoji 16.0 and 17.0: it draws their code points
// as boxes, the Sark flag as its placeholder flag, and splits their ZWJ and skin-tone sequences.
// A third face, tried first, covers exactly those: a colour bitmap supplement compiled into the
// executable (fonts/README.md), for the first code points of the sequences it draws. It can go
// once the system font has them all.
//
// That face is made from the font's bytes by a script at document start, not by a url() in the
// style sheet: a url() font loads asynchronously, and WebKit (2.50) lays text out meanwhile with a
// fallback's advance, then never re-shapes the cells that content-visibility kept off screen when
// the font arrives (measured: 🫪 and 🫯 kept boxes 31 px wide for glyphs 38.7 px wide, off
// centre). A FontFace made from bytes is ready when it is made, before the page lays anything out.
//
// The stack names more families than "PingFang SC": Inter before it, "Microsoft YaHei",
// -apple-system, BlinkMacSystemFont and "Segoe UI" after it. WebKit asks fontconfig for each
// name it reaches, once per font size and weight, and a name this system lacks costs about 180
// fontconfig matches (the alias checks of its substituted pattern) before it is passed over; Inter
// comes first, and every emoji sequence of more than one code point walks the whole stack. So every
// one of those names the system lacks gets the same faces as "PingFang SC" (measured: the first
// layout's fontconfig matches 4,245 -> 2,244, the first grid's commit to its frame 132 -> 114 ms): a
// character still reaches the same face first, and no name is left for fontconfig to refuse. The
// supplement's face goes only to the first family defined (its bytes would be parsed once per
// family): a character it draws is drawn there before any later family is tried, and one it lacks
// falls through to the emoji and CJK faces, which every family has.
#include "fonts.h"

#include <fontconfig/fontconfig.h>

#include <array>

#include "app_private.h"
#include "fonts/emoji_supplement.h"

extern "C" void pictorium_shell_fonts_register_resource(void);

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
// Every face spans the whole weight range: local() asks fontconfig for the family at the weight the
// text wants, so bold text gets the CJK font's bold face (the page allows no synthesis).
constexpr char kWeights[] = "1 1000";
constexpr char kEmojiSupplementResource[] = "/pictorium/shell/fonts/emoji-supplement.ttf";
// The page's font stack (ui/styles.css) without its generic families, in its order.
constexpr std::array<const char*, 6> kPageStack = {"Inter",         kPageFamily,          "Microsoft YaHei",
                                                   "-apple-system", "BlinkMacSystemFont", "Segoe UI"};

// The supplement's bytes; they point into the executable's resource section.
std::string_view emoji_supplement_font() {
  static GBytes* const bytes = [] {
    pictorium_shell_fonts_register_resource();
    return g_resources_lookup_data(kEmojiSupplementResource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  }();
  if (!bytes) fatal("the emoji supplement font is missing from the executable's resources");
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  return {data, size};
}

}  // namespace

std::vector<PageFontFace> page_font_faces() {
  return {
      {"", emoji_supplement_font(), kEmojiSupplementRange},
      {kColourEmojiFont, {}, kEmojiRange},
      {kChineseSansFont, {}, ""},
  };
}

std::vector<PageFontFamily> page_font_families(const std::function<bool(const std::string&)>& installed) {
  std::vector<PageFontFamily> families;
  for (const char* name : kPageStack) {
    if (name != std::string_view(kPageFamily) && installed(name)) continue;
    auto faces = page_font_faces();
    if (!families.empty()) std::erase_if(faces, [](const PageFontFace& face) { return face.local_family.empty(); });
    families.push_back({name, std::move(faces)});
  }
  return families;
}

bool system_has_font_family(const std::string& family) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* font = FcFontMatch(nullptr, pattern, &result);
  // As WebKit decides: the font fontconfig matches counts only if one of its family names is the
  // name asked for or one the configuration binds to it strongly (an alias of the same font), not
  // one of the defaults it appends.
  bool found = false;
  FcChar8* name = nullptr;
  for (int i = 0; font && !found && FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    FcValue value;
    FcValueBinding binding;
    for (int j = 0; !found && FcPatternGetWithBinding(pattern, FC_FAMILY, j, &value, &binding) == FcResultMatch; ++j) {
      found = binding == FcValueBindingStrong && value.type == FcTypeString && FcStrCmpIgnoreCase(name, value.u.s) == 0;
    }
  }
  if (font) FcPatternDestroy(font);
  FcPatternDestroy(pattern);
  return found;
}

// Each family's faces, added to the document's font set in reverse order of preference: where the
// faces' ranges overlap, WebKit tries the face added last first. A style sheet's faces would always
// go before the faces a script adds, whatever the order, so none of them comes from a style sheet.
std::string platform_font_script() {
  std::string script =
      "{ const add = (family, source, range) => document.fonts.add(new FontFace(family, source, "
      "{ weight: \"" +
      std::string(kWeights) + "\", unicodeRange: range || \"U+0-10FFFF\" }));\n";
  for (const auto& family : page_font_families(system_has_font_family)) {
    for (auto face = family.faces.rbegin(); face != family.faces.rend(); ++face) {
      const std::string args = "\"" + family.name + "\", ";
      if (!face->local_family.empty()) {
        script += "add(" + args + "'local(\"" + face->local_family + "\")', \"" + face->unicode_range + "\");\n";
        continue;
      }
      // The engine decodes the bytes in one call: 1-2 ms for the whole script in the window, where
      // atob and a loop over the 744 KiB took 6-11 ms.
      g_autofree char* base64 = g_base64_encode(reinterpret_cast<const guchar*>(face->data.data()), face->data.size());
      script += "add(" + args + "Uint8Array.fromBase64(\"" + base64 + "\"), \"" + face->unicode_range + "\");\n";
    }
  }
  return script + "}\n";
}

void install_platform_fonts(WebKitUserContentManager* manager) {
  const std::string js = platform_font_script();
  g_autoptr(WebKitUserScript) script = webkit_user_script_new(
      js.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
}

}  // namespace shell
