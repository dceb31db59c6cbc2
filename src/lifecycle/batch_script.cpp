#include "lifecycle/batch_script.hpp"

#include <chrono>
#include <map>
#include <system_error>

#include "core/os/os.hpp"
#include "core/process.hpp"
#include "core/utf8_path.hpp"

namespace parvo {

std::string batch_preamble() {
  // The script's path, also when it is started by hand; then the mark that
  // tells the starter it really runs. Wine's cmd expands "%NAME%" again in
  // what %~dp0 gives, so the scripts name their own path only through this.
  const std::string var(kScriptVariable);
  std::string s = "if not defined " + var + " set \"" + var + "=%~f0\"\r\n";
  s += "type nul>\"%" + var + "%" + std::string(kStartedMark) + "\"\r\n";
  s += "if not defined SystemRoot if defined WINDIR set \"SystemRoot=%WINDIR%\"\r\n";
  s += "if not defined SystemRoot set \"SystemRoot=C:\\Windows\"\r\n";
  s += "set \"PATH=%SystemRoot%\\System32;%SystemRoot%;%SystemRoot%\\System32\\Wbem;"
       "%SystemRoot%\\System32\\WindowsPowerShell\\v1.0;%PATH%\"\r\n";
  return s;
}

std::string batch_closing() {
  std::string s;
  s += "echo.\r\n";
  s += std::string(kBanner) + "\r\n";
  s += "echo   流程结束。关闭本窗口后，回 Parvo 点「刷新」。\r\n";
  s += std::string(kBanner) + "\r\n";
  s += "pause\r\n";
  return s;
}

std::string batch_script_text(std::string_view title, std::string_view body) {
  std::string s = "@echo off\r\n";
  s += batch_preamble();
  s += "chcp 936>nul\r\n";
  s += "title " + std::string(title) + "\r\n";
  s += std::string(kBanner) + "\r\n";
  s += body;
  s += batch_closing();
  return s;
}

std::filesystem::path script_file(std::string_view name, std::string_view extension) {
  return os::temp_dir() / to_path("parvo_" + std::string(name) + std::string(extension));
}

os::ChildSpec console_script_spec(const std::filesystem::path& path,
                                  const std::optional<std::string>& path_value) {
  os::ChildSpec spec;
  spec.program = "cmd";
  // cmd expands %NAME% on this line once: a folder whose name holds
  // "%PATH%" arrives through the variable as it is.
  spec.args = {"/D", "/S", "/C", "\"\"%" + std::string(kScriptVariable) + "%\"\""};
  spec.verbatim_args = true;
  spec.env.emplace_back(std::string(kScriptVariable), to_utf8(path));
  spec.env.emplace_back("PATH",
                        path_value ? *path_value : safe_path(os::get_env("PATH").value_or("")));
  spec.flags = os::kNewConsole;
  return spec;
}

std::filesystem::path started_mark(const std::filesystem::path& script) {
  std::filesystem::path mark = script;
  mark += std::string(kStartedMark);
  return mark;
}

Result<void> start_console_script(const std::filesystem::path& path,
                                  const std::optional<std::string>& path_value) {
  const auto mark = started_mark(path);
  std::error_code ec;
  std::filesystem::remove(mark, ec);
  // Under load a console can take long to open; past the limit the script
  // counts as started.
  auto watched = os::spawn_watched(console_script_spec(path, path_value), std::chrono::seconds(30),
                                   [&] { return std::filesystem::exists(mark, ec); });
  if (!watched) return fail(watched.error());
  const bool marked = std::filesystem::exists(mark, ec);
  std::filesystem::remove(mark, ec);
  // An exit code says nothing here: cmd answers 0 for a script it could not
  // open under some conditions, and a console closed at once ends it too.
  if (!marked && *watched) {
    return fail("脚本没有运行（cmd 退出码 " + std::to_string(**watched) + "）");
  }
  return {};
}

std::filesystem::path outcome_mark(const std::filesystem::path& script) {
  std::filesystem::path mark = script;
  mark += std::string(kOutcomeMark);
  return mark;
}

std::string reported_command(std::string_view command, std::string_view success_line,
                             std::string_view failure_line) {
  const std::string mark =
      "\"%" + std::string(kScriptVariable) + "%" + std::string(kOutcomeMark) + "\"";
  std::string s;
  s += "set \"PARVO_FAILED=\"\r\n";
  // "||" also sees what sets no error level (rmdir, a command not found).
  s += "(" + std::string(command) + ") || set \"PARVO_FAILED=1\"\r\n";
  s += "echo.\r\n";
  s += "if defined PARVO_FAILED echo " + std::string(failure_line) + "\r\n";
  s += "if not defined PARVO_FAILED echo " + std::string(success_line) + "\r\n";
  s += "if defined PARVO_FAILED (echo failed)>" + mark + "\r\n";
  s += "if not defined PARVO_FAILED (echo ok)>" + mark + "\r\n";
  return s;
}

namespace {

// What an outcome mark says once its writer has finished it; nothing before.
std::optional<ScriptOutcome> read_outcome(const std::filesystem::path& mark) {
  const auto text = read_text_file(mark);
  if (!text) return std::nullopt;
  if (text->starts_with("ok")) return ScriptOutcome::ok;
  if (text->starts_with("failed")) return ScriptOutcome::failed;
  return std::nullopt;
}

}  // namespace

Result<ScriptOutcome> run_console_script_to_outcome(const std::filesystem::path& path,
                                                    const std::string& path_value,
                                                    std::chrono::milliseconds limit) {
  const auto mark = started_mark(path);
  const auto outcome = outcome_mark(path);
  std::error_code ec;
  std::filesystem::remove(mark, ec);
  std::filesystem::remove(outcome, ec);
  auto watched = os::spawn_watched(console_script_spec(path, path_value), limit,
                                   [&] { return read_outcome(outcome).has_value(); });
  if (!watched) return fail(watched.error());
  const bool marked = std::filesystem::exists(mark, ec);
  const auto said = read_outcome(outcome);
  std::filesystem::remove(mark, ec);
  std::filesystem::remove(outcome, ec);
  if (said) return *said;
  if (!*watched) return ScriptOutcome::still_running;
  if (!marked) return fail("脚本没有运行（cmd 退出码 " + std::to_string(**watched) + "）");
  return ScriptOutcome::closed;
}

std::unique_lock<std::mutex> hold_script(const std::filesystem::path& path) {
  static std::mutex guard;
  static std::map<std::filesystem::path, std::mutex> scripts;  // a few fixed names
  std::mutex* script = nullptr;
  {
    std::lock_guard held(guard);
    script = &scripts[path];
  }
  return std::unique_lock<std::mutex>(*script);
}

Result<void> write_batch_script(const std::filesystem::path& path, std::string_view title,
                                std::string_view body) {
  if (auto w = os::write_file(path, os::utf8_to_gbk(batch_script_text(title, body))); !w) {
    return fail("创建脚本失败: " + w.error());
  }
  return {};
}

Result<bool> run_batch_script(std::string_view name, std::string_view title, std::string_view body,
                              const std::optional<std::string>& path_value) {
  const auto path = script_file(name, ".bat");
  auto held = hold_script(path);
  if (auto w = write_batch_script(path, title, body); !w) return fail(w.error());
  if (auto s = start_console_script(path, path_value); !s) return fail("启动失败: " + s.error());
  return true;
}

}  // namespace parvo
