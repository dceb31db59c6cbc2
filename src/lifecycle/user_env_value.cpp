#include "lifecycle/user_env_value.hpp"

#include <filesystem>
#include <random>
#include <system_error>

#include "core/os/os.hpp"
#include "core/process.hpp"
#include "core/utf8_path.hpp"
#include "core/utf8_text.hpp"
#include "lifecycle/reg_export.hpp"

namespace parvo {
namespace {

constexpr const char* kUserEnvKey = "HKCU\\Environment";
constexpr std::string_view kDataSeparator = "    ";

std::expected<os::ChildOutput, os::RunFailure> run_reg(std::vector<std::string> args) {
  os::ChildSpec spec;
  spec.program = "reg";
  spec.args = std::move(args);
  spec.flags = os::kNoWindow;
  return os::run_captured(spec, os::kNoLimit);
}

// The value from `reg export` of the whole key into a file of our own in the
// temporary folder, deleted again at once.
std::optional<std::string> exported_value(std::string_view name) {
  const auto file =
      os::temp_dir() / to_path("parvo-env-" + std::to_string(std::random_device{}()) + ".reg");
  std::error_code ec;
  std::filesystem::remove(file, ec);
  auto run = run_reg({"export", kUserEnvKey, to_utf8(file), "/y"});
  std::optional<std::string> value;
  if (run && run->exit_code == 0) {
    if (auto bytes = os::read_regular_file(file, 16 * 1024 * 1024)) {
      value = parse_reg_export_value(*bytes, name);
    }
  }
  std::filesystem::remove(file, ec);
  return value;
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
    std::string_view line = output.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    while (!line.empty() && is_ascii_blank(line.front())) line.remove_prefix(1);
    if (!line.starts_with(name)) continue;
    const std::size_t type = line.find("REG_", name.size());
    if (type == std::string_view::npos) continue;
    std::size_t after = type;
    while (after < line.size() && !is_ascii_blank(line[after])) ++after;
    // reg.exe puts four blanks between the type and the data; the data's
    // own leading and trailing blanks belong to the value.
    std::string_view data = line.substr(after);
    if (data.starts_with(kDataSeparator)) {
      data.remove_prefix(kDataSeparator.size());
    } else {
      while (!data.empty() && is_ascii_blank(data.front())) data.remove_prefix(1);
    }
    if (data.empty()) continue;  // a type word without data
    return std::string(data);
  }
  return std::nullopt;
}

Result<std::optional<std::string>> read_user_env_value(std::string_view name) {
  auto run = run_reg({"query", kUserEnvKey, "/v", std::string(name)});
  if (!run || run->exit_code != 0) return std::nullopt;
  // reg.exe writes the console's code page (936 on a Chinese system). Its
  // bytes are never taken as UTF-8 first: many GBK letters (目录路…) form
  // valid UTF-8 too, and would be read as other letters.
  auto shown = parse_reg_value(os::oem_to_utf8(run->out), name);
  // The console's code page shows a letter that it lacks as "?": such a
  // value is read again from an export, which keeps every letter.
  if (!shown ||
      (shown->find('?') == std::string::npos && shown->find("\xEF\xBF\xBD") == std::string::npos)) {
    return shown;
  }
  if (auto exact = exported_value(name)) return exact;
  return fail("无法原样读出 " + std::string(name) + " 的值，为免丢失未清除");
}

Result<void> delete_user_env_value(std::string_view name) {
  auto run = run_reg({"delete", kUserEnvKey, "/v", std::string(name), "/f"});
  if (!run) return fail(run.error().message);
  if (run->exit_code != 0) return fail(std::string(trim_space(os::oem_to_utf8(run->err))));
  return {};
}

}  // namespace parvo
