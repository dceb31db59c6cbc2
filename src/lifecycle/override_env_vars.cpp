/*
 * Maps a tool id to its slice of the override table. It also finds which value names the user's
 * HKCU\Environment key holds, by running reg.exe with no window and taking the names from its
 * listing; parse_reg_value_names is the pure step that user_env_names feeds with that output.
 */
#include "lifecycle/override_env_vars.hpp"

#include "core/os/os.hpp"
#include "core/utf8_text.hpp"

namespace parvo {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Copies OVERRIDE_ENV_VARS[from, from + count) in order. The callers' slices (0–18, 18–21, 21–23,
// 23–26) stay inside the 26 entries.
std::vector<std::string> names(std::size_t from, std::size_t count) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < from + count; ++i) out.emplace_back(OVERRIDE_ENV_VARS[i]);
  return out;
}

}  // namespace

std::vector<std::string> tool_env_var_names(std::string_view id) {
  if (id == "claude" || id == "claudedesktop") return names(0, 18);
  for (std::string_view openai : {"codex", "codexdesktop", "aider", "hermes", "nanobot", "opencode",
                                  "openclaw", "qwencode", "zeroclaw", "picoclaw"}) {
    if (id == openai) return names(18, 3);
  }
  if (id == "codebuddy" || id == "workbuddy") return names(21, 2);
  if (id == "gemini") return names(23, 3);
  return {};
}

std::set<std::string> parse_reg_value_names(std::string_view output) {
  std::set<std::string> out;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    std::string_view line = output.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
    // Only value lines carry a REG_ type, so the key's header line and blank lines are skipped.
    // "Path    REG_EXPAND_SZ    x" yields "Path".
    if (line.find("REG_") == std::string_view::npos) continue;
    std::size_t word = 0;
    while (word < line.size() && !is_blank(line[word])) ++word;
    out.emplace(line.substr(0, word));
  }
  return out;
}

std::set<std::string> user_env_names() {
  os::ChildSpec spec;
  spec.program = "reg";
  spec.args = {"query", "HKCU\\Environment"};
  spec.flags = os::kNoWindow;
  // No time limit of its own: reg.exe answers at once.
  auto run = os::run_captured(spec, os::kNoLimit);
  // A reg.exe that cannot run gives an empty set, the same answer as a key with no values.
  if (!run) return {};
  return parse_reg_value_names(utf8_lossy(run->out));
}

}  // namespace parvo
