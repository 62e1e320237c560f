// The clipboard facility, "clipboard-manager": plain text on the system clipboard.
//   write_text {text, label?} -> null once the text is on the clipboard (the label is not used);
//                                rejected, the clipboard unchanged, when the text holds a NUL,
//                                which X11's STRING, TEXT and COMPOUND_TEXT cannot carry
//   read_text {}              -> the clipboard's whole text, NULs included; rejected when it holds none
// Its other commands (clear, read_image, write_html, write_image) are rejected as unsupported.
#pragma once

#include <memory>

#include "shell/facility.h"

namespace shell {

std::unique_ptr<Facility> make_clipboard_facility();

}  // namespace shell
