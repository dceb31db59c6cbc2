// Codex CLI and Codex desktop: ~/.codex/auth.json, then ~/.codex/config.toml.
#include "config/json/json_file.hpp"
#include "config/text/text_file.hpp"
#include "config/toml/toml_file.hpp"
#include "config/tool_writers.hpp"
#include "core/config_paths.hpp"
#include "core/process.hpp"

namespace parvo {

WriteResult write_codex_config(const WriterInput& in) {
  auto config = config_path("codex");
  if (!config) return fail(config.error());
  auto home = home_dir();
  if (!home) return fail(home.error());
  const auto auth = *home / ".codex" / "auth.json";
  // Codex goes by auth.json's auth_mode: a ChatGPT login kept there would win
  // over the key and send its token to the relay. The login's tokens stay.
  auto use_key = [&](Json& object) -> Result<void> {
    object["OPENAI_API_KEY"] = in.key;
    if (object.contains("auth_mode")) object["auth_mode"] = "apikey";
    return {};
  };
  const std::vector<std::pair<std::vector<std::string>, Json>> values = {
      {{"model"}, in.model},
      {{"model_provider"}, "pv"},
      {{"model_providers", "pv", "name"}, "PV"},
      {{"model_providers", "pv", "base_url"}, in.base_url},
      {{"model_providers", "pv", "wire_api"}, "responses"},
      {{"model_providers", "pv", "requires_openai_auth"}, true},
      {{"model_providers", "pv", "supports_websockets"}, false},
  };
  auto settings = [&](const std::optional<std::string>& text) -> Result<std::string> {
    auto doc = parse_toml_document(text, *config);
    if (!doc) return fail(doc.error());
    for (const auto& [keys, value] : values) {
      if (auto set = set_toml_value(*doc, *config, keys, value); !set) return fail(set.error());
    }
    doc->remove("openai_base_url");
    return toml_text(std::move(*doc));
  };
  // Both files are checked before either is written: auth.json switched to
  // the key alone would end the user's ChatGPT sign-in.
  return rewrite_text_files({{auth, json_edit(auth, true, use_key)}, {*config, settings}});
}

}  // namespace parvo
