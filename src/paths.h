// Where a download is written: the Downloads folder under HOME, and a file name cleaned so that it
// always names an entry directly inside that folder. Neither touches the file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pictorium {

// "$HOME/Downloads", read afresh at every call. None when HOME is unset or not valid UTF-8; an
// empty HOME gives the relative path "Downloads"; no "/" is doubled when HOME ends in one.
std::optional<std::string> downloads_dir();

// Trims White_Space characters at both ends, then maps every code point that is not an ASCII
// letter, digit, "-", "." or "_" to one "_". An empty result becomes "emoji.gif".
std::string sanitize_filename(std::string_view name);

}  // namespace pictorium
