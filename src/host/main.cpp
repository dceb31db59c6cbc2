#include <cstdio>
#include <cstdlib>

#include "host/run.hpp"

int main() {
  const int code = parvo::program_main();
  // The process ends with the event loop: jobs still running on the blocking
  // pool (a 12 s version probe) are not waited for.
  std::fflush(nullptr);
  std::_Exit(code);
}
