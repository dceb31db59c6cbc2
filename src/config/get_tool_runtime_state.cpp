// The tool list: each catalogue tool's install state, configuration file,
// endpoint kind and model, read anew on every call and never written.
#include <chrono>
#include <future>
#include <optional>
#include <system_error>
#include <vector>

#include "config/config_commands.hpp"
#include "config/config_model.hpp"
#include "config/endpoint_kind.hpp"
#include "config/endpoints.hpp"
#include "core/catalog.hpp"
#include "core/config_paths.hpp"
#include "core/locate.hpp"
#include "core/os/os.hpp"
#include "core/process.hpp"
#include "core/utf8_path.hpp"
#include "core/utf8_text.hpp"

namespace parvo {
namespace {

std::string status_text(const ToolEntry& tool, bool installed, EndpointKind kind) {
  if (!installed) return "未安装";
  if (tool.category == "IDE") return "已安装";
  switch (kind) {
    case EndpointKind::relay:
      return "已接入Velmar中转";
    case EndpointKind::official:
      return "已接入官方";
    case EndpointKind::none:
      break;
  }
  return "已安装，未启用";
}

ToolState tool_state(const ToolEntry& tool, const EndpointHosts& hosts, const ToolLocation& where) {
  ToolState s;
  s.id = tool.id;
  s.name = tool.name;
  s.category = tool.category;
  auto path = config_path(tool.id);
  if (path) s.config_path = to_utf8(*path);
  s.no_model_config = tool.category == "IDE";
  s.has_official = official_endpoint(tool.id).has_value();
  s.installed = where.found;
  if (where.found) s.installed_path = where.path;

  // One read serves both the endpoint kind and the model.
  std::optional<std::string> text;
  bool too_large = false;
  if (path) {
    auto bytes = os::read_regular_file(*path, kMaxTextFileBytes);
    if (bytes && is_utf8(*bytes)) text = std::move(*bytes);
    too_large = !bytes && bytes.error().kind == os::ReadFailure::too_large;
  }
  const EndpointKind kind = text ? classify_config_text(*text, hosts) : EndpointKind::none;
  std::optional<std::string> model = text ? model_in_config(tool.id, *text) : std::nullopt;
  s.current_model = model ? std::move(*model) : tool.default_model;
  s.configured = kind != EndpointKind::none;
  s.status_text = status_text(tool, s.installed, kind);
  // Unread, the file would pass for one that sets nothing.
  if (too_large && s.installed) {
    s.status_text =
        "配置文件过大 (超过 " + std::to_string(kMaxTextFileBytes >> 20) + " MB)，未读取";
  }
  return s;
}

// The Start-menu query on a thread of its own, or on this one when no
// thread can be started.
std::future<ToolLocation> start_menu_query(std::chrono::milliseconds limit) {
  auto query = [limit] { return locate_codex_desktop(limit); };
  try {
    return std::async(std::launch::async, query);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, query);
  }
}

}  // namespace

Result<RuntimeState> get_tool_runtime_state(std::chrono::milliseconds start_menu_limit) {
  // The PowerShell query takes most of the call's time: started first, it
  // runs while every other row is read, and its row is filled last.
  std::future<ToolLocation> codex_desktop = start_menu_query(start_menu_limit);
  RuntimeState state;
  state.relay_endpoints = relay_endpoints();
  state.relay_base_url = state.relay_endpoints.front();
  const EndpointHosts hosts = endpoint_hosts(state.relay_endpoints);
  const std::vector<ToolEntry> tools = tool_catalog();
  std::optional<std::size_t> waiting;
  for (const auto& tool : tools) {
    if (tool.id == "codexdesktop") {
      waiting = state.tools.size();
      state.tools.emplace_back();
      continue;
    }
    state.tools.push_back(tool_state(tool, hosts, locate_tool(tool)));
  }
  if (waiting) state.tools[*waiting] = tool_state(tools[*waiting], hosts, codex_desktop.get());
  return state;
}

}  // namespace parvo
