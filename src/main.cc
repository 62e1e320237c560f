// The process entry: arguments are ignored; start-up reads none.
#include "lib.h"

int main() {
  pictorium::prepare_process();
  pictorium::run();
  return 0;
}
