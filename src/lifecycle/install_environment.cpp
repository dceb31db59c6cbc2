// The runtime page's install button.
#include "lifecycle/lifecycle_commands.hpp"
#include "lifecycle/runtime_setup.hpp"

namespace parvo {

Result<bool> install_environment(const std::string& id) {
  if (id != "node" && id != "python" && id != "go" && id != "rust") {
    return fail("该项无需或无法自动安装");
  }
  return install_runtime(id);
}

}  // namespace parvo
