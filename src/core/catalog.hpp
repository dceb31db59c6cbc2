// The fixed catalogues: 22 managed tools and 5 runtimes. Built fresh on every
// call; nothing is cached.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parvo {

struct ToolEntry {
  std::string id;
  std::string name;
  std::string category;
  std::string default_model;
  std::string command;  // empty for the desktop applications
  std::vector<std::string> candidate_paths;
};

struct RuntimeEntry {
  std::string id;
  std::string name;
  std::string note;
  std::string command;
  std::vector<std::string> alt_commands;
  std::string version_arg;
  std::vector<std::string> candidate_paths;
  bool can_install = false;
};

std::vector<ToolEntry> tool_catalog();

// Templates of the Scripts folders of every Python 3 (machine-wide and per
// user) for a program that pip installs.
std::vector<std::string> other_python_scripts(std::string_view file);
std::vector<RuntimeEntry> runtime_catalog();

// Exact match on the id (letter case counts, no trimming).
std::optional<ToolEntry> find_tool(const std::vector<ToolEntry>& catalog, std::string_view id);
std::optional<ToolEntry> find_harness_tool(const std::vector<ToolEntry>& catalog);

}  // namespace parvo
