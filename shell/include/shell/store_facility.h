// The store facility, "store": key-value stores kept as JSON files in the application data
// folder. The commands and their answers are listed in shell/store_commands.h; each runs on the
// worker pool. Every open store is written once more when the application quits.
#pragma once

#include <memory>

#include "shell/facility.h"

namespace shell {

std::unique_ptr<Facility> make_store_facility();

}  // namespace shell
