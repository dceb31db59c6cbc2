// The agent tools that keep their settings in one JSON file: Nanobot,
// OpenClaw, OpenCode, PicoClaw, DeepSeek Harness, and the CodeBuddy models
// file shared with WorkBuddy (and with the models the user added there).
#include <set>

#include "config/endpoints.hpp"
#include "config/json/json_file.hpp"
#include "config/text.hpp"
#include "config/text/text_file.hpp"
#include "config/tool_json_dialect.hpp"
#include "config/tool_writers.hpp"
#include "core/config_paths.hpp"

namespace parvo {
namespace {

// Looks up the tool's configuration path, failing with its error when it has none. It then merges
// the patch into that file in the tool's JSON dialect.
WriteResult merge_into(std::string_view tool_id, const Json& patch) {
  auto path = config_path(tool_id);
  if (!path) return fail(path.error());
  return merge_json_file(*path, patch, tool_json_dialect(tool_id));
}

// An entry as write_codebuddy_config writes it, for any model: exactly its
// keys and fixed values, whatever model, key and address it held.
bool parvo_model_entry(const Json& m) {
  // The size check plus a contains for each key means exactly these eight keys. An entry that also
  // has, say, "temperature" has nine members, so it is treated as the user's own and kept.
  static constexpr std::string_view keys[] = {
      "apiKey",           "id",  "maxInputTokens", "maxOutputTokens", "name",
      "supportsToolCall", "url", "vendor"};
  if (!m.is_object() || m.size() != std::size(keys)) return false;
  for (auto k : keys) {
    if (!m.contains(k)) return false;
  }
  // The name must equal the id, and each fixed value must match what the writer puts there. Only
  // the key and the address (ending in "/chat/completions") may differ.
  return m.at("id").is_string() && m.at("name") == m.at("id") && m.at("vendor") == "OpenAI" &&
         m.at("maxInputTokens") == 128000 && m.at("maxOutputTokens") == 8192 &&
         m.at("supportsToolCall") == true && m.at("apiKey").is_string() &&
         m.at("url").is_string() &&
         m.at("url").get_ref<const std::string&>().ends_with("/chat/completions");
}

}  // namespace

WriteResult write_nanobot_config(const WriterInput& in) {
  return merge_into("nanobot",
                    {
                        {"providers", {{"pv", {{"apiKey", in.key}, {"apiBase", in.base_url}}}}},
                        {"agents", {{"defaults", {{"provider", "pv"}, {"model", in.model}}}}},
                    });
}

WriteResult write_openclaw_config(const WriterInput& in) {
  // The model id is derived first; if that fails, its error is returned before any file is read or
  // written.
  auto id = model_id(in.model);
  if (!id) return fail(id.error());
  const Json pv = {
      {"baseUrl", in.base_url},
      {"apiKey", in.key},
      {"api", "openai-completions"},
      {"models", Json::array({{{"id", *id}, {"name", *id}}})},
  };
  // The primary model is the provider key plus the id: id "x" gives "pv/x", which matches the "pv"
  // provider written above.
  return merge_into(
      "openclaw",
      {
          {"models", {{"providers", {{"pv", pv}}}}},
          {"agents",
           {{"defaults", {{"model", {{"primary", "pv/" + *id}, {"fallbacks", Json::array()}}}}}}},
      });
}

WriteResult write_opencode_config(const WriterInput& in) {
  auto id = model_id(in.model);
  if (!id) return fail(id.error());
  auto path = config_path("opencode");
  if (!path) return fail(path.error());
  const Json patch = {
      {"$schema", opencode_schema_url()},
      {"provider",
       {{"pv",
         {
             {"npm", "@ai-sdk/openai-compatible"},
             {"name", "PV"},
             {"options", {{"baseURL", in.base_url}, {"apiKey", in.key}}},
             {"models", {{*id, {{"name", *id}}}}},
         }}}},
      {"model", "pv/" + *id},
  };
  return edit_json_file(
      *path, true,
      [&](Json& object) -> Result<void> {
        // Merging comes first, then the erases. Erasing a key that is absent does nothing, so
        // files without these keys are unaffected.
        merge_json(object, patch);
        // Older OpenCode keys that would override "model".
        object.erase("defaultProvider");
        object.erase("defaultModel");
        return {};
      },
      tool_json_dialect("opencode"));
}

WriteResult write_picoclaw_config(const WriterInput& in) {
  const Json entry = {
      {"model_name", "pv"},      {"provider", "openai"},
      {"model", in.model},       {"api_keys", Json::array({in.key})},
      {"api_base", in.base_url},
  };
  // Points the agent defaults at "pv", the model_name of the single entry in model_list.
  return merge_into("picoclaw", {
                                    {"agents", {{"defaults", {{"model_name", "pv"}}}}},
                                    {"model_list", Json::array({entry})},
                                });
}

WriteResult write_deepseek_harness_config(const WriterInput& in) {
  return merge_into("deepseekharness", {
                                           {"apiKey", in.key},
                                           {"baseUrl", in.base_url},
                                           {"model", in.model},
                                           {"provider", "openai-compatible"},
                                       });
}

WriteResult write_codebuddy_config(const WriterInput& in) {
  auto path = config_path("codebuddy");
  if (!path) return fail(path.error());
  const Json entry = {
      {"id", in.model},
      {"name", in.model},
      {"vendor", "OpenAI"},
      {"apiKey", in.key},
      {"url", std::string(trim_trailing_slashes(in.base_url)) + "/chat/completions"},
      {"maxInputTokens", 128000},
      {"maxOutputTokens", 8192},
      {"supportsToolCall", true},
  };
  return edit_json_file(*path, true, [&](Json& object) -> Result<void> {
    // The user's own models stay; Parvo's one entry goes first, as
    // CodeBuddy takes the first, and its earlier ones (with their keys) go.
    Json models = Json::array({entry});
    // Ids of the entries recognised as written by this writer, and ids of all other entries, used
    // below to prune availableModels.
    std::set<Json> dropped, kept;
    if (auto it = object.find("models"); it != object.end() && it->is_array()) {
      for (auto& m : *it) {
        // A recognised entry is not copied into models, so the new entry replaces it along with
        // its old key.
        if (parvo_model_entry(m)) {
          dropped.insert(m.at("id"));
          continue;
        }
        if (m.is_object() && m.contains("id")) kept.insert(m.at("id"));
        models.push_back(std::move(m));
      }
    }
    object["models"] = std::move(models);
    // The new model goes first. The loop below skips a second copy of it.
    Json available = Json::array({in.model});
    if (auto it = object.find("availableModels"); it != object.end() && it->is_array()) {
      for (auto& id : *it) {
        // An id is dropped only when every entry that had it was removed. With an old entry "m1",
        // a user entry "m2", availableModels ["m1","m2","x"] and new model "m3", the result is
        // ["m3","m2","x"].
        if (id == in.model || (dropped.contains(id) && !kept.contains(id))) continue;
        available.push_back(std::move(id));
      }
    }
    object["availableModels"] = std::move(available);
    return {};
  });
}

}  // namespace parvo
