// Every emoji the page shows, shaped the way the window's fonts shape it: HarfBuzz over the faces
// the shell gives the page's "PingFang SC", in the order WebKit tries them, each face's font found
// as WebKit finds it (fontconfig for a family name, the compiled-in bytes for the supplement).
//
// Like WebKit, a sequence goes to the first face whose unicode-range holds its first code point and
// whose font has a glyph for each of its code points, and since every catalogue entry asks for emoji
// presentation, only to a colour font; where no face qualifies, WebKit asks fontconfig for a colour
// font that has the sequence (text-default symbols such as ☝️ and ❤️ get there). It must come out as
// one glyph that is neither .notdef nor the font's placeholder for a flag it does not know, and that
// glyph a colour bitmap.
#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fonts.h"

namespace {

struct Entry {
  std::string hexcode;
  std::string text;
};

// The catalogue's records and skin-tone variants, as the page builds them.
std::vector<Entry> catalogue() {
  const std::string command = std::string("node '") + PICTORIUM_SOURCE_DIR + "/tools/catalogue-emoji.mjs'";
  std::vector<Entry> entries;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return entries;
  std::string out;
  char buffer[65536];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const auto tab = line.find('\t');
    const auto tab2 = line.find('\t', tab + 1);
    if (tab == std::string::npos || tab2 == std::string::npos) continue;
    entries.push_back({line.substr(0, tab), line.substr(tab + 1, tab2 - tab - 1)});
  }
  return entries;
}

std::vector<hb_codepoint_t> code_points(const std::string& utf8) {
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, utf8.data(), static_cast<int>(utf8.size()), 0, -1);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  std::vector<hb_codepoint_t> cps;
  for (unsigned i = 0; i < count; ++i) cps.push_back(info[i].codepoint);
  hb_buffer_destroy(buffer);
  return cps;
}

// "U+1F468-1F469, U+1F9D1" -> {{0x1F468, 0x1F469}, {0x1F9D1, 0x1F9D1}}; empty text: everything.
std::vector<std::pair<hb_codepoint_t, hb_codepoint_t>> parse_range(const std::string& text) {
  if (text.empty()) return {{0, 0x10FFFF}};
  std::vector<std::pair<hb_codepoint_t, hb_codepoint_t>> ranges;
  std::istringstream items(text);
  for (std::string item; std::getline(items, item, ',');) {
    const auto u = item.find("U+");
    if (u == std::string::npos) continue;
    const std::string span = item.substr(u + 2);
    const auto dash = span.find('-');
    const auto from = static_cast<hb_codepoint_t>(std::stoul(span.substr(0, dash), nullptr, 16));
    const auto to = dash == std::string::npos ? from : static_cast<hb_codepoint_t>(std::stoul(span.substr(dash + 1), nullptr, 16));
    ranges.emplace_back(from, to);
  }
  return ranges;
}

// The file fontconfig gives for a pattern, when its match is `family` (as local() asks) or, with no
// family, when it covers the pattern's characters (as WebKit's fallback asks).
std::optional<std::string> font_file(FcPattern* pattern, const std::string& family) {
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::optional<std::string> file;
  FcChar8* found_family = nullptr;
  FcChar8* path = nullptr;
  FcCharSet* wanted = nullptr;
  FcCharSet* has = nullptr;
  const bool fits = family.empty() ? FcPatternGetCharSet(pattern, FC_CHARSET, 0, &wanted) == FcResultMatch &&
                                         FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch &&
                                         FcCharSetIsSubset(wanted, has)
                                   : FcPatternGetString(match, FC_FAMILY, 0, &found_family) == FcResultMatch &&
                                         family == reinterpret_cast<const char*>(found_family);
  if (match && fits && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) file = reinterpret_cast<const char*>(path);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return file;
}

std::optional<std::string> local_font_file(const std::string& family) {
  return font_file(FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str())), family);
}

// The colour font fontconfig gives for a sequence's characters.
std::optional<std::string> fallback_font_file(const std::vector<hb_codepoint_t>& cps) {
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* chars = FcCharSetCreate();
  for (hb_codepoint_t cp : cps) {
    if (cp != 0xFE0F) FcCharSetAddChar(chars, cp);
  }
  FcPatternAddCharSet(pattern, FC_CHARSET, chars);
  FcCharSetDestroy(chars);
  FcPatternAddBool(pattern, FC_COLOR, FcTrue);
  return font_file(pattern, "");
}

struct Shaped {
  std::vector<hb_codepoint_t> glyphs;
};

class Face {
 public:
  explicit Face(const shell::PageFontFace& face)
      : Face(face.local_family.empty() ? "the emoji supplement" : face.local_family,
             face.local_family.empty() ? hb_blob_create(face.data.data(), static_cast<unsigned>(face.data.size()),
                                                        HB_MEMORY_MODE_READONLY, nullptr, nullptr)
                                       : from_file(local_font_file(face.local_family)),
             face.unicode_range) {}
  Face(std::string name, hb_blob_t* blob, const std::string& unicode_range) : name_(std::move(name)) {
    if (!blob || hb_blob_get_length(blob) == 0) {
      if (blob) hb_blob_destroy(blob);
      return;
    }
    hb_face_t* hb_face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    font_ = hb_font_create(hb_face);
    hb_face_destroy(hb_face);
    ranges_ = parse_range(unicode_range);
    colour_ = hb_ot_color_has_png(hb_font_get_face(font_));
    // Two regional indicators that name no region (XX): a font with a placeholder flag draws it.
    const auto unknown = shape("\U0001F1FD\U0001F1FD");
    if (unknown.size() == 1 && unknown[0] != 0) placeholder_ = unknown[0];
  }
  ~Face() {
    if (font_) hb_font_destroy(font_);
  }
  Face(Face&& other) noexcept
      : name_(std::move(other.name_)), font_(std::exchange(other.font_, nullptr)), ranges_(std::move(other.ranges_)),
        colour_(other.colour_), placeholder_(other.placeholder_) {}

  static hb_blob_t* from_file(const std::optional<std::string>& file) {
    return file ? hb_blob_create_from_file(file->c_str()) : nullptr;
  }

  bool loaded() const { return font_ != nullptr; }
  const std::string& name() const { return name_; }

  // Whether WebKit gives this face the sequence: its range holds the first code point and its font
  // is a colour font that maps every code point (the presentation selector is ignored, as shaping
  // drops it).
  bool takes(const std::vector<hb_codepoint_t>& cps) const {
    if (!colour_) return false;
    bool in_range = false;
    for (const auto& [from, to] : ranges_) in_range |= from <= cps.front() && cps.front() <= to;
    if (!in_range) return false;
    for (hb_codepoint_t cp : cps) {
      hb_codepoint_t glyph;
      if (cp != 0xFE0F && !hb_font_get_nominal_glyph(font_, cp, &glyph)) return false;
    }
    return true;
  }

  std::vector<hb_codepoint_t> shape(const std::string& text) const {
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, -1);
    hb_buffer_guess_segment_properties(buffer);
    hb_buffer_set_flags(buffer, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
    hb_shape(font_, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    std::vector<hb_codepoint_t> glyphs;
    for (unsigned i = 0; i < count; ++i) glyphs.push_back(info[i].codepoint);
    hb_buffer_destroy(buffer);
    return glyphs;
  }

  // What is wrong with how this face draws `text`; empty when it is one colour glyph.
  std::string fault(const std::string& text) const {
    const auto glyphs = shape(text);
    if (glyphs.size() != 1) return std::to_string(glyphs.size()) + " glyphs";
    if (glyphs[0] == 0) return ".notdef";
    if (placeholder_ && glyphs[0] == *placeholder_) return "the placeholder flag";
    if (png(glyphs[0]).empty()) return "no colour bitmap";
    return {};
  }

  std::string png(hb_codepoint_t glyph) const {
    hb_blob_t* blob = hb_ot_color_glyph_reference_png(font_, glyph);
    unsigned size = 0;
    const char* data = hb_blob_get_data(blob, &size);
    std::string bytes(data ? data : "", size);
    hb_blob_destroy(blob);
    return bytes;
  }

 private:
  std::string name_;
  hb_font_t* font_ = nullptr;
  std::vector<std::pair<hb_codepoint_t, hb_codepoint_t>> ranges_;
  bool colour_ = false;
  std::optional<hb_codepoint_t> placeholder_;
};

class PageFontShaping : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    entries_ = new std::vector<Entry>(catalogue());
    faces_ = new std::vector<Face>();
    for (const auto& face : shell::page_font_faces()) faces_->emplace_back(face);
  }
  static void TearDownTestSuite() {
    delete entries_;
    delete faces_;
    delete fallbacks_;
  }
  // The face WebKit gives `text`, or nullptr.
  static const Face* face_for(const std::string& text) {
    const auto cps = code_points(text);
    for (const auto& face : *faces_) {
      if (face.loaded() && face.takes(cps)) return &face;
    }
    const auto file = fallback_font_file(cps);
    if (!file) return nullptr;
    if (!fallbacks_) fallbacks_ = new std::map<std::string, Face>();
    auto found = fallbacks_->find(*file);
    if (found == fallbacks_->end()) {
      found = fallbacks_->emplace(*file, Face("fontconfig's fallback " + *file, Face::from_file(file), "")).first;
    }
    return found->second.takes(cps) ? &found->second : nullptr;
  }
  static const Face& system_emoji() { return faces_->at(1); }

  static std::vector<Entry>* entries_;
  static std::vector<Face>* faces_;
  static std::map<std::string, Face>* fallbacks_;
};

std::vector<Entry>* PageFontShaping::entries_ = nullptr;
std::vector<Face>* PageFontShaping::faces_ = nullptr;
std::map<std::string, Face>* PageFontShaping::fallbacks_ = nullptr;

TEST_F(PageFontShaping, EveryRecordAndVariantIsOneColourGlyph) {
  ASSERT_EQ(entries_->size(), 1914u + 2030u) << "the catalogue's records and skin-tone variants";
  for (const auto& face : *faces_) EXPECT_TRUE(face.loaded()) << face.name() << " is installed";
  int failures = 0;
  std::ostringstream listed;
  for (const auto& entry : *entries_) {
    const Face* face = face_for(entry.text);
    const std::string fault = face ? face->fault(entry.text) : "no face has it";
    if (fault.empty()) continue;
    if (++failures <= 20) listed << "\n  " << entry.hexcode << " " << entry.text << ": " << fault << (face ? " in " + face->name() : "");
  }
  EXPECT_EQ(failures, 0) << "drawn wrongly (run make emoji-supplement if the catalogue or the system font changed):"
                         << listed.str();
}

// The supplement holds what the system font lacks, and copies of what it must also answer for (the
// sequences that start like one of its own): those it draws with the system font's very bitmaps.
TEST_F(PageFontShaping, WhatTheSystemFontDrawsLooksTheSame) {
  const Face& supplement = faces_->at(0);
  ASSERT_EQ(supplement.name(), "the emoji supplement");
  int taken = 0, lacking = 0;
  for (const auto& entry : *entries_) {
    if (face_for(entry.text) != &supplement) continue;
    ++taken;
    const auto cps = code_points(entry.text);
    if (!system_emoji().takes(cps) || !system_emoji().fault(entry.text).empty()) {
      ++lacking;
      continue;
    }
    SCOPED_TRACE(entry.hexcode + " " + entry.text);
    EXPECT_EQ(supplement.png(supplement.shape(entry.text).at(0)), system_emoji().png(system_emoji().shape(entry.text).at(0)))
        << "the supplement's copy is the system font's bitmap";
  }
  EXPECT_EQ(lacking, 16 + 140) << "the records of Emoji 16.0 and 17.0 and their variants the system font lacks";
  EXPECT_LT(taken, lacking + 30) << "the supplement takes little more than what the system font lacks";
}

}  // namespace
