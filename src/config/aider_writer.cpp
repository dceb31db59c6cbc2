// Aider: ~/.aider.conf.yml, a YAML mapping whose other keys, comments and
// layout stay in place.
#include "config/text/text_file.hpp"
#include "config/tool_writers.hpp"
#include "config/yaml/yaml_file.hpp"
#include "core/config_paths.hpp"

namespace parvo {

WriteResult write_aider_config(const WriterInput& in) {
  auto path = config_path("aider");
  if (!path) return fail(path.error());
  const std::vector<std::pair<std::string, std::string>> values = {
      {"model", "openai/" + in.model},
      {"openai-api-key", in.key},
      {"openai-api-base", in.base_url},
  };
  return rewrite_text_file(*path, [&](const std::optional<std::string>& text) {
    return set_yaml_strings(text, *path, values);
  });
}

}  // namespace parvo
