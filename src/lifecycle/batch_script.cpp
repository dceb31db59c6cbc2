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

os::ChildSpec console_script_spec(const std::filesystem::path& path) {
  os::ChildSpec spec;
  spec.program = "cmd";
  // cmd expands %NAME% on this line once: a folder whose name holds
  // "%PATH%" arrives through the variable as it is.
  spec.args = {"/D", "/S", "/C", "\"\"%" + std::string(kScriptVariable) + "%\"\""};
  spec.verbatim_args = true;
  spec.env.emplace_back(std::string(kScriptVariable), to_utf8(path));
  spec.env.emplace_back("PATH", safe_path(os::get_env("PATH").value_or("")));
  spec.flags = os::kNewConsole;
  return spec;
}

std::filesystem::path started_mark(const std::filesystem::path& script) {
  std::filesystem::path mark = script;
  mark += std::string(kStartedMark);
  return mark;
}

Result<void> start_console_script(const std::filesystem::path& path) {
  const auto mark = started_mark(path);
  std::error_code ec;
  std::filesystem::remove(mark, ec);
  // Under load a console can take long to open; past the limit the script
  // counts as started.
  auto watched = os::spawn_watched(console_script_spec(path), std::chrono::seconds(30),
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

Result<bool> run_batch_script(std::string_view name, std::string_view title,
                              std::string_view body) {
  const auto path = script_file(name, ".bat");
  auto held = hold_script(path);
  if (auto w = os::write_file(path, os::utf8_to_gbk(batch_script_text(title, body))); !w) {
    return fail("创建脚本失败: " + w.error());
  }
  if (auto s = start_console_script(path); !s) return fail("启动失败: " + s.error());
  return true;
}

}  // namespace parvo
