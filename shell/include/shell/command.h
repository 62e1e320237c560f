// One command call of the page and its answer. Plain C++: the host's dispatcher and the facilities
// see calls only through these types.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

namespace shell {

using Json = nlohmann::json;

// What the page receives: a resolved JSON value, or a rejection with a string.
struct Answer {
  bool ok = false;
  Json value;         // when ok
  std::string error;  // when not ok
};

namespace detail {
// Shared by every copy of one Responder. The first answer wins; later ones are ignored. When the
// last copy goes away unanswered, `deliver` gets the shell's "not answered" rejection.
class ResponderState {
 public:
  using Deliver = std::function<void(Answer)>;
  ResponderState(std::string command, Deliver deliver);
  ~ResponderState();
  ResponderState(const ResponderState&) = delete;
  ResponderState& operator=(const ResponderState&) = delete;
  // False when the call was answered already.
  bool answer(Answer answer);

 private:
  std::string command_;
  Deliver deliver_;
  std::atomic_flag answered_;
};
}  // namespace detail

// Answers one page call exactly once. Cheap to copy and move; callable from any thread. The answer
// reaches the page on the main thread. A call whose every Responder copy is dropped unanswered is
// rejected with "Command NAME was not answered".
class Responder {
 public:
  Responder() = default;  // answers nothing: a call record not made by the shell
  explicit Responder(std::shared_ptr<detail::ResponderState> state) : state_(std::move(state)) {}

  void resolve(Json value) const;
  void reject(std::string error) const;
  // For a shell that must know whether its own rejection is still due.
  bool answer(Answer answer) const;

 private:
  std::shared_ptr<detail::ResponderState> state_;
};

struct CommandCall {
  std::string name = {};       // exactly as the page sent it
  Json args = {};              // the arguments; an object for every call the page makes
  bool bytes_payload = false;  // the body was raw bytes (the page never sends such a call)
  Responder responder = {};
  std::string window_label = {};  // the calling window: "main"
  std::string origin = {};        // the calling page's origin, e.g. "pictorium://localhost"
};

// The one reader of command arguments, the host's commands and the shell's facilities alike.
// Its errors, where NAME is the command as the caller names it:
//  "invalid args `KEY` for command `NAME`: command NAME missing required key KEY"
//  "invalid args `KEY` for command `NAME`: invalid type: <found>, expected a string"
//  "invalid args `KEY` for command `NAME`: command NAME expected a value for key KEY but the IPC
//   call used a bytes payload"
struct ArgError {
  std::string text;
};
// "invalid args `KEY` for command `NAME`: " + detail
ArgError invalid_arg(std::string_view command, std::string_view key, std::string_view detail);
ArgError missing_arg(std::string_view command, std::string_view key);
// The <found> of a wrong type: "null", "boolean `true`", "integer `1`", "floating point `1.5`",
// "string \"a\"", "sequence", "map".
std::string describe_found(const Json& value);
// The member `key` of `args`, or nullptr when `args` is not an object or has no such member.
const Json* find_arg(const Json& args, std::string_view key);
// The argument rule of every command: the value under `key` must be a JSON string, taken unchanged.
std::variant<std::string, ArgError> take_string_arg(std::string_view command, const Json& args, std::string_view key);
// The same for a call, named as the page sent it; a bytes payload has no keys.
std::variant<std::string, ArgError> take_string_arg(const CommandCall& call, std::string_view key);

// The host's command handler: true = taken (answered now or later); false = not ours, and the
// shell rejects the call with "Command " + name + " not found".
using CommandHandler = std::function<bool(CommandCall)>;

// "Command " + name + " not found"
std::string command_not_found(std::string_view name);

}  // namespace shell
