// The one UTF-8 decoder of the host: the URL parser's clean-up and the file-name cleaning use it.
#pragma once

#include <cstddef>
#include <string_view>

namespace pictorium {

struct Utf8Sequence {
  bool valid = false;
  char32_t code_point = 0;  // when valid
  // Valid: the sequence's length. Invalid: the length of the maximal subpart of a sequence that
  // starts at the byte (at least 1), which a browser's decoder replaces with one U+FFFD.
  std::size_t length = 1;
};

// Decodes the sequence that starts at `s[i]` (i < s.size()). Overlong forms, surrogates and values
// above U+10FFFF are invalid.
Utf8Sequence decode_utf8(std::string_view s, std::size_t i);

}  // namespace pictorium
