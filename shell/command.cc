#include "shell/command.h"

#include "shell/access.h"

namespace shell {

namespace detail {

ResponderState::ResponderState(std::string command, Deliver deliver)
    : command_(std::move(command)), deliver_(std::move(deliver)) {}

ResponderState::~ResponderState() {
  if (!answered_.test_and_set() && deliver_) {
    deliver_(Answer{false, nullptr, "Command " + command_ + " was not answered"});
  }
}

bool ResponderState::answer(Answer answer) {
  if (answered_.test_and_set()) return false;
  if (deliver_) deliver_(std::move(answer));
  return true;
}

}  // namespace detail

bool Responder::answer(Answer answer) const { return state_ && state_->answer(std::move(answer)); }

void Responder::resolve(Json value) const { answer(Answer{true, std::move(value), {}}); }

void Responder::reject(std::string error) const { answer(Answer{false, nullptr, std::move(error)}); }

namespace {

// The JSON reader's name for a value of the wrong type.
std::string describe_found(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    default: return "unexpected value";
  }
}

}  // namespace

std::variant<std::string, ArgError> take_string_arg(const CommandCall& call, std::string_view key) {
  const std::string k(key);
  const std::string prefix = "invalid args `" + k + "` for command `" + call.name + "`: ";
  if (call.bytes_payload) {
    return ArgError{prefix + "command " + call.name + " expected a value for key " + k +
                    " but the IPC call used a bytes payload"};
  }
  const auto found = call.args.is_object() ? call.args.find(k) : call.args.end();
  if (!call.args.is_object() || found == call.args.end()) {
    return ArgError{prefix + "command " + call.name + " missing required key " + k};
  }
  if (!found->is_string()) {
    return ArgError{prefix + "invalid type: " + describe_found(*found) + ", expected a string"};
  }
  return found->get<std::string>();
}

std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

std::string command_not_allowed(std::string_view full_name) {
  return "Command " + std::string(full_name) + " not allowed by ACL";
}

}  // namespace shell
