/*
 * Maps a tool id to the path of its configuration file, mostly as a fixed chain of folders under
 * the user's home directory. The claudedesktop id is handled first and works differently: its file
 * sits in a configLibrary folder inside the third-party data folder under LOCALAPPDATA, which the
 * helpers below find by exact name or by a prefix scan. No file is created or read; only existence
 * is checked.
 */
#include "core/config_paths.hpp"

#include <algorithm>
#include <map>

#include "core/os/os.hpp"
#include "core/process.hpp"
#include "core/utf8_path.hpp"

namespace fs = std::filesystem;

namespace parvo {

Result<fs::path> config_path(std::string_view tool_id) {
  if (tool_id == "claudedesktop") {
    auto local = os::get_env("LOCALAPPDATA");
    if (!local) return fail("找不到 LOCALAPPDATA 目录");
    // Index 1 is the third-party folder, since claude_desktop_dirs returns the standard folder
    // first.
    const fs::path library = claude_desktop_dirs(to_path(*local))[1] / "configLibrary";
    const fs::path profile = library / (std::string(kClaudeDesktopProfileId) + ".json");
    const fs::path legacy = library / "parvo-relay.json";
    std::error_code ec;
    // A profile file that exists wins over the legacy name. When neither exists, the profile path
    // is returned so that a writer creates it there. A filesystem error counts as absent.
    if (fs::exists(profile, ec)) return profile;
    if (fs::exists(legacy, ec)) return legacy;
    return profile;
  }
  auto home = home_dir();
  if (!home) return fail(home.error());
  // Several ids share a file, such as codex and codexdesktop, so writes through either change the
  // same file. For example, codex resolves to <home>/.codex/config.toml.
  static const std::map<std::string_view, std::vector<const char*>> files = {
      {"claude", {".claude", "settings.json"}},
      {"codex", {".codex", "config.toml"}},
      {"codexdesktop", {".codex", "config.toml"}},
      {"gemini", {".gemini", "settings.json"}},
      {"opencode", {".config", "opencode", "opencode.json"}},
      {"qwencode", {".qwen", "settings.json"}},
      {"openclaw", {".openclaw", "openclaw.json"}},
      {"zeroclaw", {".zeroclaw", "config.toml"}},
      {"picoclaw", {".picoclaw", "config.json"}},
      {"nanobot", {".nanobot", "config.json"}},
      {"hermes", {".hermes", "config.yaml"}},
      {"codebuddy", {".codebuddy", "models.json"}},
      {"workbuddy", {".codebuddy", "models.json"}},
      {"deepseekharness", {".deepseek-harness", "config.json"}},
      {"aider", {".aider.conf.yml"}},
  };
  auto it = files.find(tool_id);
  if (it == files.end()) return fail("不支持的工具");
  fs::path p = *home;
  for (const char* part : it->second) p /= part;
  return p;
}

bool is_claude_desktop_dir_name(const fs::path& path, bool third_party) {
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return false;
  const auto name = entry_utf8(path.filename());
  // The name must start with "Claude" and have at least six bytes, so "Claude" itself qualifies.
  // For example, "Claude-3p" counts as third-party and "ClaudeBeta" as standard.
  if (!name || name->size() <= 5 || !name->starts_with("Claude")) return false;
  return (name->find("-3p") != std::string::npos) == third_party;
}

fs::path claude_desktop_dir(const fs::path& base, bool third_party) {
  const fs::path fixed = base / (third_party ? "Claude-3p" : "Claude");
  std::error_code ec;
  if (fs::is_directory(fixed, ec)) return fixed;
  std::vector<fs::path> found;
  fs::directory_iterator it(base, ec);
  // An unreadable or missing base still returns the exact-name path, so callers always get a path.
  if (ec) return fixed;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (is_claude_desktop_dir_name(it->path(), third_party)) found.push_back(it->path());
  }
  if (found.empty()) return fixed;
  // When several folders match, the one whose path sorts first lexicographically is used, so the
  // choice does not depend on directory iteration order.
  std::sort(found.begin(), found.end());
  return found.front();
}

std::vector<fs::path> claude_desktop_dirs(const fs::path& base) {
  return {claude_desktop_dir(base, false), claude_desktop_dir(base, true)};
}

}  // namespace parvo
