#include "app/file_writes.hpp"

#include <map>

#include "core/config_paths.hpp"
#include "core/utf8_path.hpp"

namespace parvo {

std::string tool_files_key(std::string_view tool_id) {
  // A tool without a path fails in its writer; it still waits for itself.
  auto path = config_path(tool_id);
  if (!path) return "tool:" + std::string(tool_id);
  return "file:" + to_utf8(*path);
}

std::string repair_files_key(std::string_view issue_id) {
  if (issue_id.starts_with("config:")) return tool_files_key(issue_id.substr(7));
  if (issue_id.starts_with("env:")) return "user-environment";
  return {};
}

std::unique_lock<std::mutex> hold_files(const std::string& key) {
  if (key.empty()) return {};
  static std::mutex guard;
  static std::map<std::string, std::mutex> files;  // one per configuration file, never removed
  std::mutex* file = nullptr;
  {
    std::lock_guard held(guard);
    file = &files[key];
  }
  return std::unique_lock<std::mutex>(*file);
}

}  // namespace parvo
