#include "lifecycle/runtime_setup.hpp"

#include "core/tool_path.hpp"
#include "lifecycle/artefact_check.hpp"
#include "lifecycle/batch_script.hpp"
#include "lifecycle/private_downloads.hpp"

namespace parvo {
namespace {

constexpr const char* kRustupVersion = "1.28.2";

constexpr const char* kNodeCheck =
    "powershell -NoProfile -Command \"try{$v=[version]((node -v 2>$null) -replace 'v','');"
    "if($v -ge [version]'22.19.0'){exit 0}}catch{};exit 1\"";

// A batch line whose PowerShell downloads `url` into a fresh folder inside
// the private one, holds the file shut against changes (shared for reading
// only: no one can write, rename or delete it), checks it and runs `start`
// (statements using $f) before letting go: the program that starts is the
// one that was checked (or the archive unpacked, the one that was checked).
// The folder goes afterwards.
std::string checked_start(const DownloadSettings& s, const std::string& url,
                          const std::string& file, std::string_view label,
                          const std::string& start) {
  return "powershell -NoProfile -Command \"$ErrorActionPreference='Stop'; "
         "$pr=Join-Path $env:LOCALAPPDATA '" +
         std::string(kPrivateDownloads) +
         "'; "
         "if(-not [System.IO.Directory]::Exists($pr)){throw 'no private folder'}; "
         "$pd=Join-Path $pr ([guid]::NewGuid().ToString('N')); "
         "$null=[System.IO.Directory]::CreateDirectory($pd); $f=Join-Path $pd '" +
         file + "'; $ph=$null; try{curl.exe -fL -o $f '" + url +
         "'; if($LASTEXITCODE -ne 0){throw 'download failed'}; "
         "$ph=[System.IO.File]::Open($f,'Open','Read','Read'); " +
         artefact_check_statement("$f", check_for(s, file), label) + "; " + start +
         "}finally{if($ph){$ph.Dispose()}; Remove-Item -LiteralPath $pd -Recurse -Force "
         "-ErrorAction SilentlyContinue}\"";
}

// Statements that start `program` with `arguments` (PowerShell expressions),
// wait for it and exit with its code. The .NET class takes the path as it is:
// Start-Process reads it as a wildcard, and a user name may hold "[".
// Elevated ones go through the shell, which asks for the rights.
std::string start_and_wait(const std::string& program, const std::string& arguments,
                           bool elevated) {
  return "$i=New-Object System.Diagnostics.ProcessStartInfo; $i.FileName=" + program +
         "; $i.Arguments=" + arguments + "; " +
         (elevated ? "$i.Verb='RunAs'; $i.UseShellExecute=$true; "
                   : "$i.UseShellExecute=$false; ") +
         "$x=[System.Diagnostics.Process]::Start($i); $x.WaitForExit(); exit $x.ExitCode";
}

// A mirror whose file has nothing to be checked against downloads nothing:
// the line says which setting is missing and the re-check fails.
std::optional<std::string> refused(const DownloadSettings& s, const std::string& file) {
  auto missing = missing_check_message(check_for(s, file), file);
  if (!missing) return std::nullopt;
  return "echo   [校验失败] " + *missing;
}

std::string node_mirror(const DownloadSettings& s) {
  const std::string file = "node-v22.20.0-win-x64.zip";
  if (auto r = refused(s, file)) return *r;
  const std::string unpack =
      "$d=Join-Path $env:LOCALAPPDATA 'parvo-node'; "
      "if(Test-Path -LiteralPath $d){Remove-Item -LiteralPath $d -Recurse -Force}; "
      // Expand-Archive reads its destination as a wildcard, and a user name
      // may hold "[": the .NET class takes the path as it is.
      "Add-Type -AssemblyName System.IO.Compression.FileSystem; "
      "[System.IO.Compression.ZipFile]::ExtractToDirectory($f,$d); "
      "$n=Join-Path $d 'node-v22.20.0-win-x64'; "
      // The user's Path as stored, "%NAME%" entries unexpanded, written
      // back with its own type: only the folder is added.
      "$k=[Microsoft.Win32.Registry]::CurrentUser.CreateSubKey('Environment'); "
      "$p=$k.GetValue('Path','',[Microsoft.Win32.RegistryValueOptions]::"
      "DoNotExpandEnvironmentNames); "
      "$t=[Microsoft.Win32.RegistryValueKind]::ExpandString; "
      "if($k.GetValueNames() -contains 'Path'){$t=$k.GetValueKind('Path')}; "
      "if($p -notlike '*parvo-node\\node-v22.20.0-win-x64*'){$k.SetValue('Path',$n+';'+$p,$t)}; "
      "$k.Close()";
  return "echo   正在从国内镜像下载 Node 压缩包（绕过 winget、免管理员），请稍候... && " +
         checked_start(s, s.npm_mirror + "/-/binary/node/v22.20.0/" + file, file, "Node.js 压缩包",
                       unpack);
}

std::string python_mirror(const DownloadSettings& s) {
  const std::string file = "python-3.12.10-amd64.exe";
  if (auto r = refused(s, file)) return *r;
  return "echo   正在从国内镜像下载 Python 安装包（绕过 winget），请稍候... && " +
         checked_start(s, s.npm_mirror + "/-/binary/python/3.12.10/" + file, file, "Python 安装包",
                       start_and_wait("$f",
                                      "'/quiet InstallAllUsers=1 PrependPath=1 "
                                      "Include_launcher=1'",
                                      true));
}

std::string go_mirror(const DownloadSettings& s) {
  const std::string file = "go1.23.4.windows-amd64.msi";
  if (auto r = refused(s, file)) return *r;
  // The package path is quoted for msiexec: the temporary folder may hold a
  // blank.
  return "echo   正在从国内镜像下载 Go 安装包（绕过 winget），请稍候... && " +
         checked_start(s, s.go_mirror + "/dl/" + file, file, "Go 安装包",
                       start_and_wait("'msiexec'", "('/i '+[char]34+$f+[char]34+' /qb')", true));
}

std::string rust_mirror(const DownloadSettings& s) {
  const std::string file = "rustup-init.exe";
  if (auto r = refused(s, file)) return *r;
  // rustup-init is not code-signed, and the dist/ copy is whatever is
  // newest: the pinned release from the archive folder is checked against
  // its published digest. It runs in this console and reads its mirrors
  // from the two variables set first.
  return "echo   正在从国内镜像下载 Rustup（绕过 winget），请稍候... && set \"RUSTUP_DIST_SERVER=" +
         s.rustup_mirror +
         "/rustup\" && "
         "set \"RUSTUP_UPDATE_ROOT=" +
         s.rustup_mirror + "/rustup/rustup\" && " +
         checked_start(s,
                       s.rustup_mirror + "/rustup/rustup/archive/" + kRustupVersion +
                           "/x86_64-pc-windows-msvc/rustup-init.exe",
                       file, "Rustup 安装程序",
                       start_and_wait("$f", "'-y --default-toolchain stable'", false));
}

void add_block(std::string& out, const RuntimeInstallSpec& spec, const std::string& installer) {
  if (installer.empty()) return;
  out += "if not defined TC_OK ( " + installer + " )\r\n";
  if (!spec.path_additions.empty()) {
    out += "set \"PATH=" + spec.path_additions + ";%PATH%\"\r\n";
  }
  out += spec.check_command + " && set \"TC_OK=1\"\r\n";
}

}  // namespace

std::optional<RuntimeInstallSpec> runtime_install_spec(std::string_view id,
                                                       const DownloadSettings& s) {
  if (id == "node") {
    return RuntimeInstallSpec{
        kNodeCheck,
        "OpenJS.NodeJS.LTS",
        "%LOCALAPPDATA%\\parvo-node\\node-v22.20.0-win-x64;%ProgramFiles%\\nodejs;%APPDATA%\\npm",
        node_mirror(s),
        "",
        true};
  }
  if (id == "python") {
    // Bracketed: cmd reads "a || b && c" as "a || (b && c)", and the check
    // is followed by "&& set".
    return RuntimeInstallSpec{"(py --version >nul 2>nul || python --version >nul 2>nul)",
                              "Python.Python.3.12",
                              "%LOCALAPPDATA%\\Programs\\Python\\Python312;"
                              "%LOCALAPPDATA%\\Programs\\Python\\Python312\\Scripts;"
                              "%ProgramFiles%\\Python312;%ProgramFiles%\\Python312\\Scripts",
                              python_mirror(s),
                              "set \"PYEXE=py\"\r\npy --version >nul 2>nul || set \"PYEXE=python\"",
                              false};
  }
  if (id == "go") {
    return RuntimeInstallSpec{
        "where go >nul 2>nul", "GoLang.Go", "%ProgramFiles%\\Go\\bin;%USERPROFILE%\\go\\bin",
        go_mirror(s),          "",          false};
  }
  if (id == "rust") {
    return RuntimeInstallSpec{"where cargo >nul 2>nul",
                              "Rustlang.Rustup",
                              "%USERPROFILE%\\.cargo\\bin",
                              rust_mirror(s),
                              "",
                              false};
  }
  return std::nullopt;
}

std::optional<std::string> runtime_display_name(std::string_view id) {
  if (id == "node") return "Node.js";
  if (id == "python") return "Python";
  if (id == "go") return "Go";
  if (id == "rust") return "Rust";
  return std::nullopt;
}

std::string runtime_setup_fragment(const RuntimeInstallSpec& spec, std::string_view command) {
  std::string out = "set \"TC_OK=\"\r\n";
  out += spec.check_command + " && set \"TC_OK=1\"\r\n";
  const std::string winget =
      spec.winget_id.empty()
          ? std::string()
          : "echo   正在自动配置运行环境，请耐心等待... & winget install -e --id " +
                spec.winget_id + " --accept-source-agreements --accept-package-agreements";
  if (spec.mirror_first) {
    add_block(out, spec, spec.mirror_command);
    add_block(out, spec, winget);
  } else {
    add_block(out, spec, winget);
    add_block(out, spec, spec.mirror_command);
  }
  out += "if not defined TC_OK echo   [警告] 运行环境似乎仍未就绪，下面这步可能失败\r\n";
  if (!spec.post_setup.empty()) out += spec.post_setup + "\r\n";
  out += command;
  return out;
}

std::string runtime_setup_body(std::string_view name, const RuntimeInstallSpec& spec) {
  const std::string n(name);
  std::string out;
  out += "echo   正在检测并安装/升级运行环境：" + n + "\r\n";
  out += "echo   首次安装可能需要几分钟，请耐心等待\r\n";
  out += std::string(kBanner) + "\r\n";
  out += "echo.\r\n";
  out += "where winget >nul 2>nul || echo [提示] 未检测到 winget，将改用国内镜像安装。\r\n";
  out += "echo.\r\n";
  out += runtime_setup_fragment(spec, "") + "\r\n";
  out += "echo.\r\n";
  out += "echo   " + n + " 处理完成。\r\n";
  return out;
}

Result<bool> install_runtime(std::string_view id) {
  const auto name = runtime_display_name(id);
  if (!name) return fail("未知运行环境");
  auto settings = download_settings();
  if (!settings) return fail("创建脚本失败: " + settings.error());
  const auto spec = runtime_install_spec(id, *settings);
  if (auto folder = make_private_downloads(); !folder) return fail(folder.error());
  // The check sees the runtime the tools run, which detection reports: with
  // Parvo's own PATH, a newer Node.js there would pass for the old one in an
  // install folder, and nothing would be upgraded.
  return run_batch_script("env_" + std::string(id), "Parvo - 运行环境 " + *name,
                          runtime_setup_body(*name, *spec), tool_path());
}

}  // namespace parvo
