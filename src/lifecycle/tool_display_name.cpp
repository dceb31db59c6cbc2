/*
 * Maps a tool id to its catalogue name, falling back to the id itself.
 */
#include "lifecycle/tool_display_name.hpp"

#include "core/catalog.hpp"

namespace parvo {

std::string tool_display_name(std::string_view tool_id) {
  if (auto row = find_tool(tool_catalog(), tool_id)) return row->name;
  return std::string(tool_id);
}

}  // namespace parvo
