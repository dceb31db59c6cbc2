// The tool list: each catalogue tool's install state, configuration file,
// endpoint kind and model, read anew on every call and never written.
#include "config/config_model.hpp"
#include "config/endpoint_kind.hpp"
#include "config/endpoints.hpp"
#include "core/catalog.hpp"
#include "core/command_bodies.hpp"
#include "core/config_paths.hpp"
#include "core/locate.hpp"
#include "core/process.hpp"
#include "core/utf8_path.hpp"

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

ToolState tool_state(const ToolEntry& tool, const EndpointHosts& hosts) {
  ToolState s;
  s.id = tool.id;
  s.name = tool.name;
  s.category = tool.category;
  auto path = config_path(tool.id);
  if (path) s.config_path = to_utf8(*path);
  s.no_model_config = tool.category == "IDE";
  s.has_official = official_endpoint(tool.id).has_value();
  const ToolLocation where = locate_tool(tool);
  s.installed = where.found;
  if (where.found) s.installed_path = where.path;

  // One read serves both the endpoint kind and the model.
  const std::optional<std::string> text = path ? read_text_file(*path) : std::nullopt;
  const EndpointKind kind = text ? classify_config_text(*text, hosts) : EndpointKind::none;
  std::optional<std::string> model = text ? model_in_config(tool.id, *text) : std::nullopt;
  s.current_model = model ? std::move(*model) : tool.default_model;
  s.configured = kind != EndpointKind::none;
  s.status_text = status_text(tool, s.installed, kind);
  return s;
}

}  // namespace

Result<RuntimeState> get_tool_runtime_state() {
  RuntimeState state;
  state.relay_endpoints = relay_endpoints();
  state.relay_base_url = state.relay_endpoints.front();
  const EndpointHosts hosts = endpoint_hosts(state.relay_endpoints);
  for (const auto& tool : tool_catalog()) state.tools.push_back(tool_state(tool, hosts));
  return state;
}

}  // namespace parvo
