// The clipboard facility, "clipboard-manager": plain text on the system clipboard.
//   write_text {text, label?} -> null once the text is on the clipboard (the label is not used)
//   read_text {}              -> the clipboard's text; rejected when it holds none
// Its other commands (clear, read_image, write_html, write_image) are rejected as unsupported.
#pragma once

#include <memory>

#include "shell/facility.h"

namespace shell {

std::unique_ptr<Facility> make_clipboard_facility();

}  // namespace shell
