#include "page_json.h"

#include <algorithm>
#include <cstddef>

namespace shell {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";    // U+FFFD in UTF-8
constexpr std::string_view kEscapedReplacement = "\\ufffd";  // the same as a JSON escape

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the escape "\uXXXX" starting at text[at], or -1 when there is none.
int escaped_unit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  int unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int digit = hex_digit(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool is_high_surrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool in_range(std::string_view text, std::size_t at, unsigned char low, unsigned char high) {
  if (at >= text.size()) return false;
  const auto byte = static_cast<unsigned char>(text[at]);
  return byte >= low && byte <= high;
}

// The length of the UTF-8 sequence starting at text[at] (a byte of 0x80 or more) when it is well
// formed; else 0, and `skip` is the number of bytes one U+FFFD stands for.
std::size_t utf8_sequence(std::string_view text, std::size_t at, std::size_t& skip) {
  const auto lead = static_cast<unsigned char>(text[at]);
  skip = 1;
  // The second byte's range, then the number of further bytes of 0x80..0xBF.
  unsigned char low = 0x80, high = 0xBF;
  std::size_t rest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    rest = 0;
  } else if (lead == 0xE0) {
    low = 0xA0, rest = 1;
  } else if (lead == 0xED) {
    // A surrogate encoded as if it were a character (ED A0..BF 80..BF): one replacement for it.
    if (in_range(text, at + 1, 0xA0, 0xBF) && in_range(text, at + 2, 0x80, 0xBF)) {
      skip = 3;
      return 0;
    }
    high = 0x9F, rest = 1;
  } else if (lead >= 0xE1 && lead <= 0xEF) {
    rest = 1;
  } else if (lead == 0xF0) {
    low = 0x90, rest = 2;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    rest = 2;
  } else if (lead == 0xF4) {
    high = 0x8F, rest = 2;
  } else {
    return 0;
  }
  if (!in_range(text, at + 1, low, high)) return 0;
  // A character cut short is one replacement, however many of its bytes are there.
  for (std::size_t length = 2; length < 2 + rest; ++length) {
    if (!in_range(text, at + length, 0x80, 0xBF)) {
      skip = length;
      return 0;
    }
  }
  return 2 + rest;
}

}  // namespace

std::string well_formed_json_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (static_cast<unsigned char>(c) >= 0x80) {
      std::size_t skip = 1;
      if (const std::size_t length = utf8_sequence(text, at, skip)) {
        out.append(text.substr(at, length));
        at += length;
      } else {
        out.append(kReplacement);
        at += skip;
      }
      continue;
    }
    if (c == '"') in_string = !in_string;
    if (!in_string || c != '\\') {
      out.push_back(c);
      ++at;
      continue;
    }
    const int unit = escaped_unit(text, at);
    if (is_high_surrogate(unit) && is_low_surrogate(escaped_unit(text, at + 6))) {
      out.append(text.substr(at, 12));
      at += 12;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      out.append(kEscapedReplacement);
      at += 6;
    } else {
      // Any other escape, whole ("\\" must not be taken for the start of the next one).
      const std::size_t length = unit >= 0 ? 6 : std::min<std::size_t>(2, text.size() - at);
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

nlohmann::json parse_page_json(std::string_view text) {
  return nlohmann::json::parse(well_formed_json_text(text), nullptr, /*allow_exceptions=*/false);
}

}  // namespace shell
