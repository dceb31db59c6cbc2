// ZeroClaw: ~/.zeroclaw/config.toml, edited as a document.
#include "config/text/text_file.hpp"
#include "config/toml/toml_file.hpp"
#include "config/tool_writers.hpp"
#include "core/config_paths.hpp"

namespace parvo {

WriteResult write_zeroclaw_config(const WriterInput& in) {
  // A failure to locate the config path is passed on unchanged, before anything is read or
  // written.
  auto path = config_path("zeroclaw");
  if (!path) return fail(path.error());
  // Each entry pairs a key path inside the TOML document with the value to store there;
  // "default_model" names the "pv" entry under providers.models, whose kind, address, model and
  // key come from the input.
  const std::vector<std::pair<std::vector<std::string>, Json>> values = {
      {{"default_model"}, "pv"},
      {{"providers", "models", "pv", "kind"}, "openai-compatible"},
      {{"providers", "models", "pv", "base_url"}, in.base_url},
      {{"providers", "models", "pv", "model"}, in.model},
      {{"providers", "models", "pv", "api_key"}, in.key},
  };
  return rewrite_text_file(*path,
                           [&](const std::optional<std::string>& text) -> Result<std::string> {
                             auto doc = parse_toml_document(text, *path);
                             if (!doc) return fail(doc.error());
                             // Values are set in list order, and the first refusal ends the edit
                             // with its error, so no text is produced.
                             for (const auto& [keys, value] : values) {
                               if (auto set = set_toml_value(*doc, *path, keys, value); !set)
                                 return fail(set.error());
                             }
                             // The edited document becomes the new file text.
                             return toml_text(std::move(*doc));
                           });
}

}  // namespace parvo
