/*
 * Produces the PowerShell launch script for one fixed desktop build. The script checks that the
 * executable exists and has the expected product version, then calls a guard function that throws
 * while a matching claude process runs or while a claude process's path cannot be read, and only
 * then starts the program. replace_all splices the guard's definition in at the marker line, so
 * the function is defined before the script calls it. Any thrown message goes to standard error
 * with exit code 1.
 */
#include "lifecycle/claude_desktop_script.hpp"

namespace parvo {

// No double quotes in either text: the launch script travels as one
// command-line argument of powershell.
std::string claude_desktop_guard() {
  // A process counts as the desktop application only when its path, with forward slashes turned
  // into backslashes, matches one of the install locations. A path that can be read neither from
  // the process nor from Win32_Process is collected and refused after the loop.
  return R"ps(
function Assert-ClaudeDesktopStopped {
  $unreadable = @()
  foreach ($proc in @(Get-Process -Name claude -ErrorAction SilentlyContinue)) {
    $path = $null
    try { $path = $proc.Path } catch { $path = $null }
    if ([string]::IsNullOrWhiteSpace($path)) {
      try {
        $path = (Get-CimInstance -ClassName Win32_Process -Filter ('ProcessId = ' + $proc.Id) -ErrorAction SilentlyContinue).ExecutablePath
      } catch { $path = $null }
    }
    if ([string]::IsNullOrWhiteSpace($path)) {
      $unreadable += $proc.Id
      continue
    }
    $normalized = $path.Replace('/', '\')
    $patterns = @(
      '\\AppData\\Local\\(?:AnthropicClaude|Claude)\\(?:app-[^\\]+\\)?claude\.exe$',
      '\\(?:AnthropicClaude|Programs\\Claude)\\(?:app-[^\\]+\\)?claude\.exe$',
      '\\WindowsApps\\Anthropic(?:PBC)?\.Claude_[^\\]+\\(?:app\\)?claude\.exe$'
    )
    foreach ($pattern in $patterns) {
      if ($normalized -match $pattern) {
        throw ('请先完全退出所有 Claude Desktop 进程，再重试。PID: ' + $proc.Id)
      }
    }
  }
  if ($unreadable.Count -gt 0) {
    throw ('无法读取 claude.exe 进程路径，无法确认是否为 Claude Desktop；请检查进程后重试。PID: ' + ($unreadable -join ', '))
  }
}
)ps";
}

std::string replace_all(std::string text, std::string_view marker, std::string_view value) {
  // The search resumes after the inserted value, so a value that itself contains the marker is not
  // replaced again.
  for (std::size_t at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + value.size())) {
    text.replace(at, marker.size(), value);
  }
  return text;
}

std::string claude_desktop_launch_script() {
  const std::string script =
      "\n"
      "$ErrorActionPreference = 'Stop'\n"
      "@CLAUDE_DESKTOP_PROCESS_GUARD@\n"
      "try {\n"
      "  $exe = Join-Path $env:LOCALAPPDATA 'AnthropicClaude\\app-2.26454.2\\claude.exe'\n"
      "  if (-not (Test-Path -LiteralPath $exe)) { throw '未找到固定版本 Claude Desktop "
      "2.26454.2。' }\n"
      "  if ((Get-Item -LiteralPath $exe).VersionInfo.ProductVersion -notmatch "
      "'^2\\.26454\\.2(?:\\.0)?$') { throw 'Claude Desktop 可执行文件版本不匹配。' }\n"
      "  Assert-ClaudeDesktopStopped\n"
      // Start-Process reads its program path as a wildcard, and a user name
      // may hold "[": the .NET class takes it as it is.
      "  $psi = New-Object System.Diagnostics.ProcessStartInfo\n"
      "  $psi.FileName = $exe\n"
      "  $psi.UseShellExecute = $true\n"
      "  $null = [System.Diagnostics.Process]::Start($psi)\n"
      "} catch { [Console]::Error.WriteLine($_.Exception.Message); exit 1 }\n";
  return replace_all(script, kGuardMarker, claude_desktop_guard());
}

}  // namespace parvo
