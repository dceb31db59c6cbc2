#include "core/tool_path.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/catalog.hpp"
#include "core/locate.hpp"
#include "core/os/os.hpp"
#include "core/process.hpp"
#include "core/utf8_path.hpp"

namespace parvo {
namespace {

constexpr bool kBackslashFolders = std::filesystem::path::preferred_separator == '\\';

// The Node.js install folders, in the order tool_path lists them first: the
// mirror's, npm's, Program Files'.
struct NodeFolder {
  const char* variable;
  const char* tail;
};
constexpr NodeFolder kNodeFolders[] = {
    {"LOCALAPPDATA", "\\parvo-node\\node-v22.20.0-win-x64"},
    {"APPDATA", "\\npm"},
    {"ProgramFiles", "\\nodejs"},
};

// A variable's value when it is set and valid UTF-8.
std::optional<std::string> utf8_env_value(const char* name) {
  auto v = os::get_env(name);
  if (v && !is_utf8(*v)) return std::nullopt;
  return v;
}

}  // namespace

std::string tool_path() {
  std::vector<std::string> parts;
  auto add = [&](const char* var, std::initializer_list<const char*> tails) {
    if (auto v = utf8_env_value(var)) {
      for (const char* t : tails) parts.push_back(*v + t);
    }
  };
  for (const auto& folder : kNodeFolders) add(folder.variable, {folder.tail});
  add("ProgramFiles", {"\\Go\\bin"});
  add("USERPROFILE", {"\\.cargo\\bin", "\\go\\bin", "\\.local\\bin"});
  add("LOCALAPPDATA", {"\\Programs\\Python\\Python312\\Scripts",
                       "\\Programs\\Python\\Python311\\Scripts", "\\Programs\\zeroclaw"});
  add("APPDATA", {"\\Python\\Scripts"});
  parts.push_back(utf8_env_value("PATH").value_or(""));
  // A tool that detection finds must also start by its name in the console:
  // pip puts it in the Scripts folder of whichever Python it belongs to.
  for (const auto& tool : tool_catalog()) {
    if (tool.command.empty() || tool.category == "IDE" || tool.category == "Desktop") continue;
    for (const auto& tmpl : tool.candidate_paths) {
      for (auto folder : candidate_folders(tmpl)) {
        if constexpr (kBackslashFolders) std::replace(folder.begin(), folder.end(), '/', '\\');
        parts.push_back(std::move(folder));
      }
    }
  }
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) joined += ';';
    joined += parts[i];
  }
  return safe_path(joined);
}

const std::vector<std::string>& tool_node_templates() {
  static const std::vector<std::string> templates = [] {
    std::vector<std::string> out;
    for (const auto& folder : kNodeFolders) {
      std::string tmpl = "%" + std::string(folder.variable) + "%" + folder.tail + "\\node.exe";
      std::replace(tmpl.begin(), tmpl.end(), '\\', '/');
      out.push_back(std::move(tmpl));
    }
    return out;
  }();
  return templates;
}

std::string tool_path_for(const std::optional<std::string>& found_program) {
  if (!found_program) return tool_path();
  std::string folder = to_utf8(to_path(*found_program).parent_path());
  if (folder.empty()) return tool_path();
  // A path from a template keeps its "/"; PATH is compared as text.
  if constexpr (kBackslashFolders) std::replace(folder.begin(), folder.end(), '/', '\\');
  if (folder.find(';') != std::string::npos) folder = '"' + folder + '"';
  return safe_path(folder + ";" + tool_path());
}

std::string tool_search_path(std::string_view tool_id) {
  const auto row = find_tool(tool_catalog(), tool_id);
  if (!row || row->command.empty()) return tool_path();
  auto where = locate_tool(*row);
  return tool_path_for(where.found ? std::optional<std::string>(std::move(where.path))
                                   : std::nullopt);
}

}  // namespace parvo
