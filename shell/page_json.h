// The JSON text of a page's call, as the bridge receives it. A script's string may hold half of a
// UTF-16 surrogate pair (a pasted text, a service's reply): JSON.stringify writes it as a "\uD800"
// escape, which no UTF-8 text can carry and a strict JSON reader refuses.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace shell {

// `text` with each lone surrogate escape, and each byte sequence that is not UTF-8 (a surrogate
// encoded as if it were a character counts as one sequence), replaced by U+FFFD; every other byte
// unchanged. Text that is not JSON stays not JSON.
std::string well_formed_json_text(std::string_view text);

// The parsed value of well_formed_json_text(text): discarded when the text is not JSON.
nlohmann::json parse_page_json(std::string_view text);

}  // namespace shell
