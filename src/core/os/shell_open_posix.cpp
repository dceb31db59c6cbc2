// Opening a path or URL with the desktop's default handler (the native build
// on Linux).
#include "core/os/os.hpp"

namespace parvo::os {

std::expected<void, std::string> open_with_default(std::string_view target) {
  ChildSpec spec;
  spec.program = "xdg-open";
  spec.args = {std::string(target)};
  auto started = spawn_detached(spec);
  if (!started) return std::unexpected(started.error());
  return {};
}

}  // namespace parvo::os
