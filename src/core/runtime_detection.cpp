/*
 * Finds whether a runtime from the catalog is installed and fills its EnvironmentStatus. The
 * search stops at the first hit, trying in order: the dedicated python and node locators, each
 * command name on PATH, the names with ".exe" in the registry path, then the entry's candidate
 * path templates. detect_runtime reads a version line from the program it found, and for node also
 * checks whether it is outdated.
 */
#include "core/runtime_detection.hpp"

#include "core/detection_commands.hpp"
#include "core/locate.hpp"
#include "core/version_probe.hpp"

namespace parvo {
namespace {

std::optional<std::string> find_runtime_program(const RuntimeEntry& runtime, int limit_seconds) {
  // python and node return whatever their locators find, without the generic search.
  if (runtime.id == "python") return locate_python(limit_seconds);
  if (runtime.id == "node") return locate_node();
  std::vector<std::string> names = {runtime.command};
  names.insert(names.end(), runtime.alt_commands.begin(), runtime.alt_commands.end());
  for (const auto& name : names) {
    if (auto hit = search_path(name)) return hit;
  }
  std::vector<std::string> files;
  for (const auto& name : names) files.push_back(name + ".exe");
  if (auto hit = find_in_registry_path(files)) return hit;
  for (const auto& tmpl : runtime.candidate_paths) {
    if (auto hit = resolve_candidate_path(tmpl)) return hit;
  }
  return std::nullopt;
}

}  // namespace

EnvironmentStatus detect_runtime(const RuntimeEntry& runtime, int limit_seconds) {
  EnvironmentStatus status;
  status.id = runtime.id;
  status.name = runtime.name;
  status.note = runtime.note;
  status.can_install = runtime.can_install;
  const auto program = find_runtime_program(runtime, limit_seconds);
  status.installed = program.has_value();
  if (program) status.version = read_version_line(*program, runtime.version_arg, limit_seconds);
  if (program && runtime.id == "node") {
    // If node_version yields nothing, outdated stays false.
    if (auto v = node_version(limit_seconds)) status.outdated = node_outdated(v->first, v->second);
  }
  return status;
}

Result<std::vector<EnvironmentStatus>> scan_environments() {
  std::vector<EnvironmentStatus> out;
  // Runtimes are checked one after another with the default limit, and this never fails.
  for (const auto& runtime : runtime_catalog()) out.push_back(detect_runtime(runtime));
  return out;
}

}  // namespace parvo
