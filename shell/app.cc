#include "app_private.h"

#include <utility>

#include "shell/async.h"

namespace shell {

AppBuilder::AppBuilder(std::unique_ptr<State> state) : state_(std::move(state)) {}
AppBuilder::AppBuilder(AppBuilder&&) noexcept = default;
AppBuilder& AppBuilder::operator=(AppBuilder&&) noexcept = default;
AppBuilder::~AppBuilder() = default;

AppBuilder AppBuilder::default_builder() {
  auto state = std::make_unique<State>();
  state->handler = [](CommandCall) { return false; };
  return AppBuilder(std::move(state));
}

AppBuilder AppBuilder::register_facility(std::unique_ptr<Facility> facility) && {
  state_->facilities.push_back(std::move(facility));
  return std::move(*this);
}

AppBuilder AppBuilder::invoke_handler(CommandHandler handler) && {
  state_->handler = std::move(handler);
  return std::move(*this);
}

std::string AppBuilder::build_and_run(AppContext context, std::function<void()> on_run_event) && {
  (void)context;
  (void)on_run_event;
  detail::mark_main_thread();
  return "the window is not built yet";
}

}  // namespace shell
