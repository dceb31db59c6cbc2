/*
 * Configures Hermes Agent through its command line instead of editing a file. write_hermes_config
 * finds a hermes executable from fixed install locations plus those reported by
 * other_python_scripts, then hands it to set_hermes_values. set_hermes_values turns WriterInput
 * into four config settings and runs one child process per setting. It screens the values first
 * when the program runs through the command interpreter, and masks the key in any error text it
 * returns.
 */
#include "config/hermes_writer.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include "config/text.hpp"
#include "core/ascii_case.hpp"
#include "core/catalog.hpp"
#include "core/locate.hpp"
#include "core/process.hpp"
#include "core/utf8_text.hpp"

namespace parvo {
namespace {

bool runs_through_interpreter(std::string_view program) {
  // Compares the last four characters case-insensitively, so "HERMES.CMD" matches; names shorter
  // than four characters never do.
  if (program.size() < 4) return false;
  const std::string ext = ascii_lower(program.substr(program.size() - 4));
  return ext == ".cmd" || ext == ".bat";
}

bool interpreter_safe(std::string_view value) {
  // A value is refused if it holds any listed character or any control character, even one such
  // character.
  return value.find_first_of("&|<>^%!\"()`") == std::string_view::npos && !has_control_chars(value);
}

// The child's output may repeat what it was given; the key never shows.
std::string masked(std::string text, const std::string& key) {
  // An empty key returns the text unchanged, since searching for an empty string would match at
  // every position.
  if (key.empty()) return text;
  // Searching resumes at at + 8, just past the inserted mask, so the mask itself is never scanned
  // again.
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 8)) {
    text.replace(at, key.size(), "********");
  }
  return text;
}

}  // namespace

WriteResult set_hermes_values(const std::string& program, const WriterInput& in,
                              int limit_seconds) {
  // The model id is checked first, so a bad model fails before any process runs.
  auto id = model_id(in.model);
  if (!id) return fail(id.error());
  const std::vector<std::pair<std::string, std::string>> settings = {
      {"model.default", *id},
      {"model.provider", "custom"},
      {"model.base_url", in.base_url},
      {"model.api_key", in.key},
  };
  if (runs_through_interpreter(program)) {
    // Every value is screened before the first command runs, so a refused value leaves no setting
    // partly written.
    for (const auto& [name, value] : settings) {
      if (!interpreter_safe(value)) {
        return fail("hermes config set " + name + " 的值含有命令解释器的特殊字符，已拒绝执行");
      }
    }
  }
  for (const auto& [name, value] : settings) {
    os::ChildSpec spec;
    spec.program = program;
    spec.args = {"config", "set", name, value};
    spec.flags = os::kNoWindow;
    auto ran = run_with_timeout(spec, limit_seconds);
    // An empty result means the child could not be run to completion within limit_seconds.
    if (!ran) return fail("hermes config set " + name + " 执行失败或超时");
    if (ran->exit_code != 0) {
      // The child's stderr is decoded lossily and trimmed, and the key is masked before it goes
      // into the error.
      const std::string err(trim_space(utf8_lossy(ran->err)));
      return fail("hermes config set " + name + " 失败：" + masked(err, in.key));
    }
  }
  return {};
}

WriteResult write_hermes_config(const WriterInput& in) {
  std::vector<std::string> templates = {
      "%LOCALAPPDATA%/hermes/hermes-agent/venv/Scripts/hermes.exe",
      "%APPDATA%/Python/Scripts/hermes.exe",
      "%USERPROFILE%/.local/bin/hermes.exe",
      "%LOCALAPPDATA%/Programs/Python/Python312/Scripts/hermes.exe",
      "%LOCALAPPDATA%/Programs/Python/Python311/Scripts/hermes.exe",
  };
  // The fixed locations come first in the list, followed by those from other_python_scripts.
  for (auto& t : other_python_scripts("hermes.exe")) templates.push_back(std::move(t));
  auto program = locate_executable("hermes", templates);
  if (!program) return fail("未找到 hermes，请先安装 Hermes Agent");
  // The time limit here is the default, kHermesLimitSeconds.
  return set_hermes_values(*program, in);
}

}  // namespace parvo
