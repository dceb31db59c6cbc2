// Aider: ~/.aider.conf.yml, a YAML mapping whose other keys stay in place.
#include "config/text_file.hpp"
#include "config/tool_writers.hpp"
#include "config/yaml_file.hpp"
#include "core/config_paths.hpp"

namespace parvo {

WriteResult write_aider_config(const WriterInput& in) {
  auto path = config_path("aider");
  if (!path) return fail(path.error());
  return rewrite_text_file(*path,
                           [&](const std::optional<std::string>& text) -> Result<std::string> {
                             auto mapping = parse_yaml_mapping(text, *path);
                             if (!mapping) return fail(mapping.error());
                             set_yaml_string(*mapping, "model", "openai/" + in.model);
                             set_yaml_string(*mapping, "openai-api-key", in.key);
                             set_yaml_string(*mapping, "openai-api-base", in.base_url);
                             return yaml_text(*mapping);
                           });
}

}  // namespace parvo
