// The entry of the GUI-subsystem program: no console of its own; what
// start-up writes to the standard error stream is seen when it is redirected.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "host/run.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const int code = parvo::program_main();
  // As on the other build: jobs still running on the blocking pool are not
  // waited for.
  std::fflush(nullptr);
  std::_Exit(code);
}
