/*
 * Carries each command's single answer to the page: every Responder copy shares one
 * ResponderState, and whichever of resolve, reject or the state's destruction comes first delivers
 * the Answer, while later attempts deliver nothing. The argument helpers build the `invalid args`
 * rejection texts and take string arguments from a call's JSON args.
 */
#include "shell/command.h"

#include "shell/access.h"

namespace shell {

namespace detail {

ResponderState::ResponderState(std::string command, Deliver deliver)
    : command_(std::move(command)), deliver_(std::move(deliver)) {}

// A command dropped without an answer still gets one: the last owner's release delivers this
// rejection, unless the flag shows an answer was already given.
ResponderState::~ResponderState() {
  if (!answered_.test_and_set() && deliver_) {
    deliver_(Answer{false, nullptr, "Command " + command_ + " was not answered"});
  }
}

// The flag's test_and_set lets only the first answer through; any later one returns false and
// reaches no one.
bool ResponderState::answer(Answer answer) {
  if (answered_.test_and_set()) return false;
  if (deliver_) deliver_(std::move(answer));
  return true;
}

}  // namespace detail

// False when the responder has no state, or when its state was already answered.
bool Responder::answer(Answer answer) const { return state_ && state_->answer(std::move(answer)); }

void Responder::resolve(Json value) const { answer(Answer{true, std::move(value), {}}); }

void Responder::reject(std::string error) const { answer(Answer{false, nullptr, std::move(error)}); }

ArgError invalid_arg(std::string_view command, std::string_view key, std::string_view detail) {
  return ArgError{"invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                  "`: " + std::string(detail)};
}

ArgError missing_arg(std::string_view command, std::string_view key) {
  // For example, missing_arg("read_text", "text") gives "invalid args `text` for command
  // `read_text`: command read_text missing required key text".
  return invalid_arg(command, key, "command " + std::string(command) + " missing required key " + std::string(key));
}

// Scalars show their JSON text (a string keeps its quotes); sequences and maps are named without
// their contents.
std::string describe_found(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    default: return "unexpected value";
  }
}

// Args that are not an object have no keys, so every key counts as missing.
const Json* find_arg(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  const auto found = args.find(key);
  return found == args.end() ? nullptr : &*found;
}

std::variant<std::string, ArgError> take_string_arg(std::string_view command, const Json& args, std::string_view key) {
  const Json* value = find_arg(args, key);
  if (value == nullptr) return missing_arg(command, key);
  if (!value->is_string())
    return invalid_arg(command, key, "invalid type: " + describe_found(*value) + ", expected a string");
  return value->get<std::string>();
}

std::variant<std::string, ArgError> take_string_arg(const CommandCall& call, std::string_view key) {
  // A bytes payload carries no keyed args, so the call is refused before any lookup.
  if (call.bytes_payload) {
    return invalid_arg(call.name, key,
                       "command " + call.name + " expected a value for key " + std::string(key) +
                           " but the IPC call used a bytes payload");
  }
  return take_string_arg(call.name, call.args, key);
}

std::string command_not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

std::string command_not_allowed(std::string_view full_name) {
  return "Command " + std::string(full_name) + " not allowed by ACL";
}

}  // namespace shell
