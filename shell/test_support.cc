#include "shell/test_support.h"

namespace shell::test_support {

void evaluate(std::string body, std::function<void(bool ok, std::string result)> done) {
  (void)body;
  done(false, "no window");
}

void quit() {}

}  // namespace shell::test_support
