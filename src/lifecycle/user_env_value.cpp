#include "lifecycle/user_env_value.hpp"

#include "core/os/os.hpp"
#include "core/process.hpp"
#include "core/utf8_text.hpp"

namespace parvo {
namespace {

constexpr const char* kUserEnvKey = "HKCU\\Environment";

std::expected<os::ChildOutput, os::RunFailure> run_reg(std::vector<std::string> args) {
  os::ChildSpec spec;
  spec.program = "reg";
  spec.args = std::move(args);
  spec.flags = os::kNoWindow;
  return os::run_captured(spec, os::kNoLimit);
}

bool is_ascii_blank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::optional<std::string> parse_reg_value(std::string_view output, std::string_view name) {
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    const std::string_view line = trim_space(output.substr(start, end - start));
    start = end + 1;
    if (!line.starts_with(name)) continue;
    const std::size_t type = line.find("REG_", name.size());
    if (type == std::string_view::npos) continue;
    std::size_t after = type;
    while (after < line.size() && !is_ascii_blank(line[after])) ++after;
    if (after == line.size()) continue;  // a type word without data
    return std::string(trim_space(line.substr(after)));
  }
  return std::nullopt;
}

std::optional<std::string> read_user_env_value(std::string_view name) {
  auto run = run_reg({"query", kUserEnvKey, "/v", std::string(name)});
  if (!run || run->exit_code != 0) return std::nullopt;
  return parse_reg_value(console_text(run->out), name);
}

Result<void> delete_user_env_value(std::string_view name) {
  auto run = run_reg({"delete", kUserEnvKey, "/v", std::string(name), "/f"});
  if (!run) return fail(run.error().message);
  if (run->exit_code != 0) return fail(std::string(trim_space(console_text(run->err))));
  return {};
}

}  // namespace parvo
