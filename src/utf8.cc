/*
 * Decodes one UTF-8 sequence: the first byte's range fixes how many continuation bytes follow and
 * narrows the range allowed for the second.
 */
#include "utf8.h"

namespace pictorium {

Utf8Sequence decode_utf8(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {.valid = true, .code_point = b0, .length = 1};
  int need = 0;
  char32_t cp = 0;
  // The second byte's range rules out overlong forms, surrogates and values above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {};
  }
  std::size_t j = i + 1;
  for (int got = 0; got < need; ++got, ++j) {
    // A missing or out-of-range byte ends the invalid subpart before it: E0 41 gives length 1, E2
    // 82 41 gives length 2.
    if (j >= s.size()) return {.length = j - i};
    const auto b = static_cast<unsigned char>(s[j]);
    if (b < lo || b > hi) return {.length = j - i};
    // Bytes after the second take any continuation value.
    lo = 0x80, hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  return {.valid = true, .code_point = cp, .length = j - i};
}

}  // namespace pictorium
