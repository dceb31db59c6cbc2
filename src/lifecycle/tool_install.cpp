/*
 * Builds and starts the batch script that installs one tool. A static table gives each tool id an
 * install kind, a package and an optional runtime. row_command turns a row into one batch line,
 * tool_install_body wraps that line in the runtime's setup fragment, and tool_install_script_text
 * frames it with the console header and closing. run_tool_install_action ties these together: it
 * reads the download settings, checks the ZeroClaw artefact and the private downloads folder when
 * needed, writes the script in GBK and starts it in a console.
 */
#include "lifecycle/tool_install.hpp"

#include <vector>

#include "core/os/os.hpp"
#include "core/tool_path.hpp"
#include "lifecycle/artefact_check.hpp"
#include "lifecycle/batch_script.hpp"
#include "lifecycle/desktop_installer.hpp"
#include "lifecycle/lifecycle_commands.hpp"
#include "lifecycle/private_downloads.hpp"
#include "lifecycle/runtime_setup.hpp"
#include "lifecycle/tool_display_name.hpp"

namespace parvo {
namespace {

// Picks the branch of row_command that builds the install line.
enum class Kind { npm, pip, go, zeroclaw, winget };

struct InstallRow {
  const char* id;
  Kind kind;
  // The npm or pip package name, or the winget id; empty for go and zeroclaw, whose commands take
  // their target elsewhere.
  const char* package;
  const char* runtime;  // empty: the command stands alone
};

// clang-format off
const std::vector<InstallRow>& install_rows() {
  // Built once, on the first call, and shared by every later lookup.
  static const std::vector<InstallRow> rows = {
      {"claude",          Kind::npm,      "@anthropic-ai/claude-code",  "node"},
      {"codex",           Kind::npm,      "@openai/codex",              "node"},
      {"gemini",          Kind::npm,      "@google/gemini-cli",         "node"},
      {"opencode",        Kind::npm,      "opencode-ai",                "node"},
      {"qwencode",        Kind::npm,      "@qwen-code/qwen-code",       "node"},
      {"openclaw",        Kind::npm,      "openclaw",                   "node"},
      {"codebuddy",       Kind::npm,      "@tencent-ai/codebuddy-code", "node"},
      {"deepseekharness", Kind::npm,      "@deepseek-ai/dsh",           "node"},
      {"hermes",          Kind::pip,      "hermes-agent",               "python"},
      {"nanobot",         Kind::pip,      "nanobot-ai",                 "python"},
      {"aider",           Kind::pip,      "aider-chat",                 "python"},
      {"picoclaw",        Kind::go,       "",                           "go"},
      {"zeroclaw",        Kind::zeroclaw, "",                           ""},
      {"cursor",          Kind::winget,   "Anysphere.Cursor",           ""},
      {"vscode",          Kind::winget,   "Microsoft.VisualStudioCode", ""},
      {"windsurf",        Kind::winget,   "Codeium.Windsurf",           ""},
      {"trae",            Kind::winget,   "ByteDance.Trae",             ""},
      {"traecn",          Kind::winget,   "ByteDance.Trae.CN",          ""},
      {"qoder",           Kind::winget,   "Alibaba.Qoder",              ""},
  };
  return rows;
}
// clang-format on

constexpr const char* kZeroClawFile = "zeroclaw-x86_64-pc-windows-msvc.zip";

std::string zeroclaw_command(const DownloadSettings& s) {
  // The whole script sits inside one pair of double quotes on the batch line, so its literal parts
  // use single quotes only. With 'Stop', a failed download throws, and the catch moves on to the
  // next address. The order is both proxies, then the direct address; the first success ends the
  // loop. The extraction folder is emptied first so that ExtractToDirectory does not meet files
  // left by an earlier run.
  const std::string ps =
      "$ErrorActionPreference='Stop'; "
      // Windows PowerShell 5.1 on older systems offers no TLS 1.2 by itself.
      "[Net.ServicePointManager]::SecurityProtocol=[Net.ServicePointManager]::SecurityProtocol"
      " -bor [Net.SecurityProtocolType]::Tls12; "
      "$dir=Join-Path $env:LOCALAPPDATA 'Programs\\zeroclaw'; "
      "New-Item -Force -ItemType Directory -Path $dir | Out-Null; "
      "$z=Join-Path $env:TEMP 'zeroclaw.zip'; "
      "$g='https://github.com/zeroclaw-labs/zeroclaw/releases/download/v0.8.2/" +
      std::string(kZeroClawFile) +
      "'; "
      // Each element in brackets: the comma binds before "+", and unbracketed
      // the three would join into one address.
      "$urls=@(('" +
      s.github_proxies[0] + "'+$g),('" + s.github_proxies[1] +
      "'+$g),$g); "
      "$ok=$false; foreach($u in $urls){try{Invoke-WebRequest -UseBasicParsing -Uri $u "
      "-OutFile $z; $ok=$true; break}catch{}}; "
      "if(-not $ok){throw 'download failed'}; " +
      artefact_check_statement("$z", check_for(s, kZeroClawFile), "ZeroClaw 压缩包") + "; " +
      "$x=Join-Path $env:TEMP 'zeroclaw_ext'; "
      "if(Test-Path -LiteralPath $x){Remove-Item -LiteralPath $x -Recurse -Force}; "
      // Expand-Archive reads its destination as a wildcard, and a user name
      // may hold "[": the .NET class takes the path as it is.
      "Add-Type -AssemblyName System.IO.Compression.FileSystem; "
      "[System.IO.Compression.ZipFile]::ExtractToDirectory($z,$x); "
      "$exe=Get-ChildItem -LiteralPath $x -Recurse -Filter 'zeroclaw.exe' | "
      "Select-Object -First 1; if(-not $exe){throw 'zeroclaw.exe not found'}; "
      "Copy-Item -LiteralPath $exe.FullName -Destination (Join-Path $dir 'zeroclaw.exe') -Force";
  // The leading echo is joined with "&", so it never blocks the download.
  return "echo   正在下载 ZeroClaw 官方 Windows 程序（免编译，无需 Rust/MSVC）请稍候... & "
         "powershell -NoProfile -ExecutionPolicy Bypass -Command \"" +
         ps +
         "\" && "
         // Ready only when PowerShell installed it. The folder goes through a
         // for variable, expanded after the line is parsed, so an "&" in it
         // cannot end the echo.
         "for %%P in (\"%LOCALAPPDATA%\\Programs\\zeroclaw\") do echo   ZeroClaw 已就绪：%%~P";
}

std::string row_command(const InstallRow& row, const DownloadSettings& s) {
  const std::string package = row.package;
  switch (row.kind) {
    case Kind::npm:
      // npm is itself a batch file on Windows: without "call" the script would end when npm
      // returns.
      return "call npm i -g " + package + "@latest --include=optional --registry " + s.npm_mirror;
    case Kind::pip:
      // Every pip row names the python runtime, so this line always runs inside that runtime's
      // setup fragment.
      return "%PYEXE% -m pip install -U " + package + " -i " + s.pypi_mirror;
    case Kind::go:
      // The quotes keep a trailing blank out of GOPROXY. ",direct" lets go fetch from the source
      // when the proxy lacks the module. The module comes from the settings, not from the row's
      // package.
      return "set \"GOPROXY=" + s.go_module_proxy + ",direct\" && go install " + s.picoclaw_module +
             "@latest";
    case Kind::zeroclaw:
      return zeroclaw_command(s);
    case Kind::winget:
      return "winget install -e --id " + package +
             " --accept-source-agreements --accept-package-agreements";
  }
  // Reached only for a value outside the enumerators; gives an empty command.
  return {};
}

}  // namespace

// For example, "cursor" gives only its winget line. "claude" gives "call npm i -g
// @anthropic-ai/claude-code@latest --include=optional --registry " plus the npm mirror, passed to
// the node setup fragment.
std::optional<std::string> tool_install_body(std::string_view tool_id,
                                             const DownloadSettings& settings) {
  for (const auto& row : install_rows()) {
    if (row.id != tool_id) continue;
    std::string command = row_command(row, settings);
    // An empty runtime means the command stands alone, with no setup fragment.
    if (*row.runtime == '\0') return command;
    // The optional is dereferenced without a check, so each non-empty runtime in the table must be
    // one that runtime_install_spec has a row for.
    return runtime_setup_fragment(*runtime_install_spec(row.runtime, settings), command);
  }
  return std::nullopt;
}

std::string tool_install_script_text(std::string_view display_name, std::string_view body) {
  const std::string name(display_name);
  std::string s = "@echo off\r\n";
  s += batch_preamble();
  // Switches the console to code page 936, matching the GBK bytes written by
  // run_tool_install_action.
  s += "chcp 936>nul\r\n";
  s += "title Parvo - " + name + "\r\n";
  s += std::string(kBanner) + "\r\n";
  s += "echo   正在安装：" + name + "\r\n";
  s += "echo   首次安装可能会自动配置运行环境，请耐心等待\r\n";
  s += std::string(kBanner) + "\r\n";
  s += "echo.\r\n";
  // Only a hint: the script goes on whether or not winget is found.
  s += "where winget >nul 2>nul || echo [提示] 未检测到 winget 即微软商店的应用安装程序 App "
       "Installer。若下方安装失败 请先在微软商店安装它再重试。\r\n";
  s += "echo.\r\n";
  // The fragment carries no line end of its own, so one is added here before the closing.
  s += std::string(body) + "\r\n";
  s += batch_closing();
  return s;
}

Result<bool> run_tool_install_action(const std::string& tool_id) {
  // Desktop apps have their own installer and never get a batch script.
  if (is_desktop_app(tool_id)) return install_desktop_app(tool_id);
  auto settings = download_settings();
  if (!settings) return fail("创建安装脚本失败: " + settings.error());
  const auto body = tool_install_body(tool_id, *settings);
  if (!body) return fail("不支持的工具");
  // Fails before anything is written when the settings give no check for the ZeroClaw zip.
  if (tool_id == "zeroclaw") {
    if (auto missing = missing_check_message(check_for(*settings, kZeroClawFile), kZeroClawFile)) {
      return fail(*missing);
    }
  }
  // The folder is made only when the body refers to it.
  if (body->find(kPrivateDownloads) != std::string::npos) {
    if (auto folder = make_private_downloads(); !folder) return fail(folder.error());
  }
  const auto path = script_file("install_" + tool_id, ".bat");
  const std::string text = tool_install_script_text(tool_display_name(tool_id), *body);
  // held stays alive until the function returns, past the start of the script.
  auto held = hold_script(path);
  if (auto w = os::write_file(path, os::utf8_to_gbk(text)); !w) {
    return fail("创建安装脚本失败: " + w.error());
  }
  // The runtime checks find a Node.js or Python that launch would run, the
  // mirror's among them, which no other program sees before the next sign-in.
  if (auto started = start_console_script(path, tool_search_path(tool_id)); !started) {
    return fail("启动安装失败: " + started.error());
  }
  // true means only that the console started, not that the install succeeded.
  return true;
}

}  // namespace parvo
