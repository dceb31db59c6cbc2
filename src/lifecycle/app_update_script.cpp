#include "lifecycle/app_update_script.hpp"

#include "core/os/os.hpp"
#include "core/process.hpp"
#include "core/shell_safe.hpp"
#include "core/utf8_text.hpp"
#include "lifecycle/artefact_check.hpp"
#include "lifecycle/batch_script.hpp"
#include "lifecycle/lifecycle_commands.hpp"
#include "lifecycle/private_downloads.hpp"
#include "lifecycle/version_compare.hpp"

namespace parvo {
namespace {

// No character that cmd gives a meaning to, no white space (Unicode's too),
// no control character (C1 controls included) and no backslash.
bool url_chars_ok(const std::string& url) {
  return !has_space_or_control(url) && is_shell_safe(url, "\"%^!&|<>() \\");
}

// No "." or ".." path segment, which would climb out of the update folder.
bool url_path_ok(std::string_view url) {
  const std::string_view path = url.substr(0, url.find_first_of("?#"));
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

bool url_ok(const std::string& url, const UpdateSettings& settings) {
  return url.starts_with(settings.server + kUpdateFolder) && url_chars_ok(url) && url_path_ok(url);
}

// Letters outside ASCII as percent-escaped UTF-8, the "%" doubled for the
// batch file: written as they are, the GBK script would turn those GBK
// lacks into "?".
std::string batch_url(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : url) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += "%%";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// A file size as 20 digits: cmd's "if" clamps numbers above 2^31-1, so
// sizes are compared as texts of equal length.
std::string padded_size(std::uint64_t size) {
  std::string digits = std::to_string(size);
  return std::string(20 - digits.size(), '0') + digits;
}

bool version_ok(const std::string& version) {
  if (version.empty()) return false;
  for (char c : version) {
    if (!(c == '.' || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// The PowerShell that takes the downloaded installer from DEST into a fresh
// folder of the private one, checks it while no one can change it, and
// starts it; exit code 1 when any of that fails.
std::string checked_start(const std::string& running_version, const ArtefactCheck& signature) {
  return "$ErrorActionPreference='Stop'; "
         "$r=Join-Path $env:LOCALAPPDATA '" +
         std::string(kPrivateDownloads) +
         "'; "
         "if(-not [System.IO.Directory]::Exists($r)){throw 'no private folder'}; "
         // Folders of earlier updates whose installers have ended.
         "Get-ChildItem -LiteralPath $r -Directory -Filter 'update-*' -ErrorAction "
         "SilentlyContinue | Remove-Item -Recurse -Force -ErrorAction SilentlyContinue; "
         "$d=Join-Path $r ('update-'+[guid]::NewGuid().ToString('N')); "
         "$null=[System.IO.Directory]::CreateDirectory($d); "
         "$f=Join-Path $d ([System.IO.Path]::GetFileName($env:DEST)); "
         "[System.IO.File]::Move($env:DEST,$f); "
         // Shared for reading only: no one can write, rename or delete it.
         "$h=[System.IO.File]::Open($f,'Open','Read','Read'); $started=$false; "
         "try{" +
         artefact_check_statement("$f", signature, "Parvo 安装包") + "; " +
         newer_version_statement("$f", running_version, "Parvo 安装包") +
         "; "
         // The .NET class takes the path as it is (Start-Process reads it as a
         // wildcard) and starts it as a double-click does.
         "try{$p=New-Object System.Diagnostics.ProcessStartInfo; $p.FileName=$f; "
         "$p.UseShellExecute=$true; $null=[System.Diagnostics.Process]::Start($p); "
         "$started=$true}catch{Write-Host ('  [启动安装向导失败] '+$_.Exception.Message); exit 1}"
         "}finally{$h.Dispose(); if(-not $started){Remove-Item -LiteralPath $d -Recurse -Force "
         "-ErrorAction SilentlyContinue}}";
}

}  // namespace

Result<std::string> app_update_script(const std::string& running_version,
                                      const std::string& version, const std::string& url,
                                      std::uint64_t size, const UpdateSettings& settings) {
  if (!url_ok(url, settings)) return fail("非法的更新下载地址");
  if (!version_ok(version)) return fail("非法的版本号");
  if (!version_is_newer(version, running_version)) {
    return fail("拒绝更新：v" + version + " 不比当前的 v" + running_version + " 新");
  }
  const std::string n = std::to_string(size);
  const std::string size_check =
      size > 0 ? "if \"%%~zI\"==\"" + n + "\" set OK=1" : "if %%~zI GTR 2097152 set OK=1";
  const ArtefactCheck signature{.sha256 = "", .signer = settings.signer};

  std::string s = "@echo off\r\n";
  s += batch_preamble();
  s += "chcp 936>nul\r\n";
  s += "title Parvo - 更新到 v" + version + "\r\n";
  s += std::string(kBanner) + "\r\n";
  s += "echo   正在下载 Parvo v" + version + " 安装包，断了会自动续传，请耐心等待进度走完...\r\n";
  s += std::string(kBanner) + "\r\n";
  s += "set \"DEST=%TEMP%\\Parvo_" + version + "_update.exe\"\r\n";
  if (size > 0) {
    s += "set \"HSZ=0\"\r\n";
    s += "if exist \"%DEST%\" for %%I in (\"%DEST%\") do set \"HSZ=%%~zI\"\r\n";
    s += "set \"HSP=00000000000000000000%HSZ%\"\r\n";
    s += "set \"HSP=%HSP:~-20%\"\r\n";
    const std::string larger = "if \"%HSP%\" GTR \"" + padded_size(size) + "\" ";
    s += larger + "echo   [清理] 上次残留的文件已损坏，大小 %HSZ% 字节超出应有的 " + n +
         " 字节，删除后重新下载。\r\n";
    s += larger + "del /f /q \"%DEST%\"\r\n";
  }
  // -f: an HTTP error page is never written into the installer file.
  s += "curl -f -L -C - --connect-timeout 30 -o \"%DEST%\" \"" + batch_url(url) + "\"\r\n";
  s += "set \"OK=\"\r\n";
  s += "if exist \"%DEST%\" for %%I in (\"%DEST%\") do " + size_check + "\r\n";
  // A complete file is moved into a fresh folder of its own inside the
  // private one, held shut against changes, checked and started by one
  // PowerShell: no other program can swap it between the check and the start.
  // One that fails is deleted, and so is never resumed. Parvo is ended only
  // once the installer has started. The exit code is read with "if
  // errorlevel" rather than "||", which Wine's cmd mishandles; clearing an OK
  // that was never set does no harm. PowerShell takes the installer path from
  // the environment: written into the command, an apostrophe in the folder
  // would end its quote.
  s += "if defined OK powershell -NoProfile -Command \"" +
       checked_start(running_version, signature) + "\"\r\n";
  s += "if errorlevel 1 set \"OK=\"\r\n";
  s += "if defined OK ( echo   安装向导已打开，即将关闭 Parvo... & "
       "taskkill /IM pv-tolvy.exe /F >nul 2>nul & taskkill /IM Parvo.exe /F >nul 2>nul ) else ( "
       "echo   [错误] 安装包没有下载完整或未能打开，Parvo 未关闭；请关闭本窗口后重试；"
       "多次失败请联系管理员。 )\r\n";
  s += "echo.\r\n";
  s += std::string(kBanner) + "\r\n";
  s += "echo   安装完成后，从桌面或开始菜单重新打开 Parvo 即可。\r\n";
  s += std::string(kBanner) + "\r\n";
  s += "pause\r\n";
  return s;
}

Result<bool> run_app_update(const std::string& running_version, const std::string& version,
                            const std::string& url, std::uint64_t size) {
  auto settings = update_settings();
  if (!settings) return fail(settings.error());
  auto text = app_update_script(running_version, version, url, size, *settings);
  if (!text) return fail(text.error());
  if (auto folder = make_private_downloads(); !folder) return fail(folder.error());
  const auto path = script_file("self_update", ".bat");
  auto held = hold_script(path);
  if (auto w = os::write_file(path, os::utf8_to_gbk(*text)); !w) {
    return fail("创建更新脚本失败: " + w.error());
  }
  if (auto started = start_console_script(path); !started) {
    return fail("启动更新失败: " + started.error());
  }
  return true;
}

}  // namespace parvo
