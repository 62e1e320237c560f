// What a native command answers: a value, or the one error string that rejects the page's call.
#pragma once

#include <string>
#include <variant>

namespace pictorium {

// A stable snake_case code ("invalid_url"), or the failing component's own text.
struct CommandError {
  std::string text;
};

template <class T>
using Result = std::variant<T, CommandError>;

}  // namespace pictorium
