// Shared by the shell's parts: the builder's state and the running application.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/app.h"

namespace shell {

namespace detail {
void mark_main_thread();
}  // namespace detail

struct AppBuilder::State {
  std::vector<std::unique_ptr<Facility>> facilities;
  CommandHandler handler;
};

}  // namespace shell
