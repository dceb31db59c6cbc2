// Gemini CLI and Qwen Code: a .env file of variables, then the JSON settings
// file beside it.
#include "config/env/env_file.hpp"
#include "config/json/json_file.hpp"
#include "config/text/text_file.hpp"
#include "config/tool_json_dialect.hpp"
#include "config/tool_writers.hpp"
#include "core/config_paths.hpp"
#include "core/process.hpp"

namespace parvo {
namespace {

WriteResult write_env_then_settings(std::string_view tool_id, const char* folder,
                                    const EnvPairs& env, const Json& patch) {
  auto settings = config_path(tool_id);
  if (!settings) return fail(settings.error());
  auto home = home_dir();
  if (!home) return fail(home.error());
  const auto env_file = *home / folder / ".env";
  return rewrite_text_files(
      {{env_file, env_upsert(env)},
       {*settings, json_merge(*settings, patch, tool_json_dialect(tool_id))}});
}

}  // namespace

WriteResult write_gemini_config(const WriterInput& in) {
  // Without a chosen auth type Gemini CLI takes the base URL for a gateway
  // login, which it then refuses; the key from .env needs "gemini-api-key".
  return write_env_then_settings(
      "gemini", ".gemini", {{"GEMINI_API_KEY", in.key}, {"GOOGLE_GEMINI_BASE_URL", in.base_url}},
      {
          {"baseUrl", in.base_url},
          {"model", {{"name", in.model}}},
          {"security", {{"auth", {{"selectedType", "gemini-api-key"}}}}},
      });
}

WriteResult write_qwen_config(const WriterInput& in) {
  return write_env_then_settings(
      "qwencode", ".qwen",
      {{"OPENAI_API_KEY", in.key}, {"OPENAI_BASE_URL", in.base_url}, {"OPENAI_MODEL", in.model}},
      {
          {"env",
           {{"OPENAI_API_KEY", in.key},
            {"OPENAI_BASE_URL", in.base_url},
            {"OPENAI_MODEL", in.model}}},
          {"model", {{"name", in.model}}},
          {"security", {{"auth", {{"selectedType", "openai"}}}}},
      });
}

}  // namespace parvo
