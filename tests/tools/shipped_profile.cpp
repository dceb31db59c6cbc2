// Prints the profile folder as the shipped program finds it (linked with the
// backend's own known-folder lookup, not the tests' one), or exits 1.
#include <cstdio>

#include "core/os/os.hpp"
#include "core/utf8_path.hpp"

int main() {
  const auto profile = parvo::os::profile_dir();
  if (!profile) return 1;
  const std::string text = parvo::to_utf8(*profile);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
