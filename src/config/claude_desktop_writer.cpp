/*
 * Points the desktop app's "3p" mode at a gateway profile. It first checks LOCALAPPDATA and the
 * model. It then reads both config files, the profile (or the legacy profile) and the library
 * index, so a broken file stops the write before anything changes. All four files are then
 * rewritten together: both configs get deploymentMode "3p", the profile gets the gateway settings,
 * and the index marks the profile as applied. keep_meta_entry is the per-entry filter behind the
 * index cleanup in patch_meta.
 */
#include "config/claude_desktop_writer.hpp"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "config/endpoints.hpp"
#include "config/json/json_file.hpp"
#include "config/text.hpp"
#include "config/text/text_file.hpp"
#include "config/tool_writers.hpp"
#include "core/config_paths.hpp"
#include "core/os/os.hpp"
#include "core/utf8_path.hpp"
#include "core/utf8_text.hpp"

namespace fs = std::filesystem;

namespace parvo {

bool is_valid_desktop_model(std::string_view model) {
  model = trim_space(model);
  if (model.empty() || model.find("[1m") != std::string_view::npos) return false;
  // Ten is the length of "anthropic/". With "size > 7", "claude-" alone fails, while
  // "anthropic/claude-x" passes as "claude-x".
  if (model.starts_with("anthropic/")) model.remove_prefix(10);
  return model.size() > 7 && model.starts_with("claude-");
}

// Entries without a string id are kept untouched. Legacy-id entries are always dropped. The first
// entry with profile_id is kept and renamed, and any later duplicate is dropped.
bool keep_meta_entry(Json& entry, std::string_view profile_id, bool& seen) {
  if (!entry.is_object()) return true;
  const auto id = entry.find("id");
  if (id == entry.end() || !id->is_string()) return true;
  const auto& text = id->get_ref<const std::string&>();
  if (text == kClaudeDesktopLegacyId) return false;
  if (text != profile_id) return true;
  if (seen) return false;
  entry["name"] = kClaudeDesktopProfileName;
  seen = true;
  return true;
}

namespace {

void patch_profile(Json& profile, const WriterInput& in, const Json& models) {
  merge_json(profile, {
                          {"deploymentMode", "3p"},
                          {"inferenceProvider", "gateway"},
                          {"inferenceGatewayBaseUrl", anthropic_base_url(in.base_url)},
                          {"inferenceGatewayApiKey", in.key},
                          {"inferenceGatewayAuthScheme", "bearer"},
                          {"inferenceModels", models},
                          {"coworkEgressAllowedHosts", Json::array({"*"})},
                      });
  // Set only when absent, so a value the user already chose stays.
  if (!profile.contains("disableDeploymentModeChooser")) {
    profile["disableDeploymentModeChooser"] = true;
  }
}

Result<void> patch_meta(Json& meta, const fs::path& meta_file) {
  // A missing entries key counts as an empty array; a present non-array is refused.
  Json entries = meta.value("entries", Json::array());
  if (!entries.is_array()) return fail("entries 必须是数组: " + to_utf8(meta_file));
  meta["appliedId"] = kClaudeDesktopProfileId;
  auto has_id = [](const Json& e, std::string_view id) {
    return e.is_object() && e.contains("id") && e["id"].is_string() && e["id"] == id;
  };
  bool listed = false;
  for (const auto& e : entries) listed = listed || has_id(e, kClaudeDesktopProfileId);
  // When the new id is not yet listed, the first legacy entry takes the new id. keep_meta_entry
  // then keeps and renames it instead of dropping it as legacy.
  if (!listed) {
    for (auto& e : entries) {
      if (has_id(e, kClaudeDesktopLegacyId)) {
        e["id"] = kClaudeDesktopProfileId;
        break;
      }
    }
  }
  Json kept = Json::array();
  bool seen = false;
  for (auto& e : entries) {
    if (keep_meta_entry(e, kClaudeDesktopProfileId, seen)) kept.push_back(std::move(e));
  }
  // With neither id listed, a fresh entry is appended so the applied id always has one.
  if (!seen) kept.push_back({{"id", kClaudeDesktopProfileId}, {"name", kClaudeDesktopProfileName}});
  meta["entries"] = std::move(kept);
  return {};
}

Result<void> three_p(Json& config) {
  merge_json(config, {{"deploymentMode", "3p"}});
  return {};
}

}  // namespace

WriteResult write_claude_desktop_config(const WriterInput& in) {
  const auto local = os::get_env("LOCALAPPDATA");
  // An empty value would put the files under the working folder.
  if (!local || local->empty()) return fail("找不到 LOCALAPPDATA 目录");
  const std::string model(trim_space(in.model));
  if (!is_valid_desktop_model(model)) return fail("Claude Desktop 模型无效");

  const auto dirs = claude_desktop_dirs(to_path(*local));
  const fs::path library = dirs[1] / "configLibrary";
  const fs::path standard_config = dirs[0] / "claude_desktop_config.json";
  const fs::path third_party_config = dirs[1] / "claude_desktop_config.json";
  const fs::path profile_file = library / (std::string(kClaudeDesktopProfileId) + ".json");
  const fs::path legacy_file = library / (std::string(kClaudeDesktopLegacyId) + ".json");
  const fs::path meta_file = library / "_meta.json";

  // Every file is read before any is written, so a broken one stops all.
  for (const auto& file : {standard_config, third_party_config}) {
    if (auto read = read_json_file(file); !read) return fail(read.error());
  }
  std::error_code ec;
  // If either check fails, exists returns false. The legacy profile is read only when the new
  // profile is absent and the legacy one exists.
  const bool from_legacy = !fs::exists(profile_file, ec) && fs::exists(legacy_file, ec);
  if (auto read = read_json_file(from_legacy ? legacy_file : profile_file); !read) {
    return fail(read.error());
  }
  auto meta = read_json_file(meta_file);
  if (!meta) return fail(meta.error());
  // Patching the read copy checks, before any write, that entries is an array. The file itself is
  // patched again from its text at write time.
  if (auto patched = patch_meta(*meta, meta_file); !patched) return patched;

  Json models = Json::array({model});
  for (const auto& extra : in.models) {
    const std::string id(trim_space(extra));
    if (!is_valid_desktop_model(id) || has_control_chars(id)) continue;
    // Invalid or repeated extras are skipped. With model "claude-a" and extras ["claude-a","
    // claude-b ","gpt"], the list is ["claude-a","claude-b"].
    if (std::find(models.begin(), models.end(), Json(id)) == models.end()) models.push_back(id);
  }

  for (const auto& dir : {dirs[0], dirs[1], library}) {
    fs::create_directories(dir, ec);
    if (auto made = dir_create_error(dir, ec); !made) return made;
  }
  // A profile not made yet starts from the older profile's settings.
  auto profile = [&](std::optional<std::string> text) -> Result<std::string> {
    // The source names whichever file's text is parsed, so a parse error points at that file.
    fs::path source = profile_file;
    if (!text) {
      auto legacy = read_existing_text(legacy_file);
      if (!legacy) return fail(legacy.error());
      if (*legacy) source = legacy_file;
      text = std::move(*legacy);
    }
    auto object = parse_object(text, source, false);
    if (!object) return fail(object.error());
    patch_profile(*object, in, models);
    return pretty_json(*object);
  };
  // Each file is edited as it is when written (the desktop app may rewrite
  // its own files meanwhile), and all four are staged before the first is
  // replaced.
  return rewrite_text_files({
      {standard_config, json_edit(standard_config, false, three_p)},
      {third_party_config, json_edit(third_party_config, false, three_p)},
      {profile_file, profile},
      {meta_file,
       json_edit(meta_file, false, [&](Json& object) { return patch_meta(object, meta_file); })},
  });
}

}  // namespace parvo
