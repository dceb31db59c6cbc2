// The tool detection commands: installed, healthy, and every tool's version.
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "core/catalog.hpp"
#include "core/detection_commands.hpp"
#include "core/locate.hpp"
#include "core/version_probe.hpp"

namespace parvo {
namespace {

// Time limit for each version probe.
constexpr int kProbeLimitSeconds = 12;

// An id that is not in the catalog fails with the unsupported-tool text.
Result<ToolLocation> locate_by_id(const std::string& tool_id) {
  auto tool = find_tool(tool_catalog(), tool_id);
  if (!tool) return fail("不支持的工具");
  return locate_tool(*tool);
}

}  // namespace

Result<bool> is_tool_installed(const std::string& tool_id) {
  auto location = locate_by_id(tool_id);
  if (!location) return fail(location.error());
  return location->found;
}

Result<bool> is_tool_healthy(const std::string& tool_id) {
  auto location = locate_by_id(tool_id);
  if (!location) return fail(location.error());
  // A tool that is not found is reported as unhealthy, not as an error.
  if (!location->found) return false;
  // Healthy means the probe produced a version.
  return probe_tool_version(tool_id, location->path, kProbeLimitSeconds).version.has_value();
}

Result<std::vector<ToolVersion>> scan_tool_versions() {
  struct Probe {
    std::optional<ToolVersion> record;
    std::thread thread;
  };
  // Each Probe is held by pointer so its address stays fixed while the vector grows. Each thread
  // writes only its own slot, and the slots are read only after every thread is joined.
  std::vector<std::unique_ptr<Probe>> probes;
  auto join_all = [&] {
    for (auto& p : probes) {
      if (p->thread.joinable()) p->thread.join();
    }
  };
  for (const auto& tool : tool_catalog()) {
    // Tools without a command, and tools not found, get no thread and no record.
    if (tool.command.empty()) continue;
    const ToolLocation location = locate_tool(tool);
    if (!location.found) continue;
    auto probe = std::make_unique<Probe>();
    Probe* slot = probe.get();
    try {
      // id and path are copied into the thread because `tool` and `location` go out of scope
      // before it finishes.
      slot->thread = std::thread([slot, id = tool.id, path = location.path] {
        try {
          const ProbeResult r = probe_tool_version(id, path, kProbeLimitSeconds);
          slot->record = ToolVersion{id, r.version, r.broken};
        } catch (...) {
          // This tool's record is left out; the others keep their order.
        }
      });
    } catch (const std::system_error& e) {
      // Threads already started are joined first, because destroying a joinable std::thread
      // terminates the program.
      join_all();
      // Fails the whole job: nothing partial is answered.
      throw std::runtime_error(std::string("failed to spawn thread: ") + e.what());
    }
    // A probe is stored only once its thread has started.
    probes.push_back(std::move(probe));
  }
  join_all();
  std::vector<ToolVersion> out;
  for (auto& p : probes) {
    // Records keep catalog order; a probe that threw leaves only its own record empty.
    if (p->record) out.push_back(std::move(*p->record));
  }
  return out;
}

}  // namespace parvo
