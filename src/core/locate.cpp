/*
 * Finds programs and paths on disk. Path templates are expanded first: a leading "~" becomes the
 * home folder and %NAME% is read from the environment. A template with a "*" is matched against
 * one folder's sorted listing. search_path walks this process's PATH folders, trying names built
 * from PATHEXT, and registry Path values are read by running reg. locate_tool, locate_executable
 * and locate_python chain these steps in a fixed order, and the first hit wins.
 */
#include "core/locate.hpp"

#include <algorithm>
#include <filesystem>

#include "core/ascii_case.hpp"
#include "core/os/os.hpp"
#include "core/process.hpp"
#include "core/shell_safe.hpp"
#include "core/utf8_path.hpp"
#include "core/utf8_text.hpp"

namespace fs = std::filesystem;

namespace parvo {
namespace {

// Decided at compile time from the path separator, so one source serves both builds.
constexpr bool kWindows = fs::path::preferred_separator == '\\';
constexpr char kPathListSeparator = kWindows ? ';' : ':';
// A variable that refers to itself would otherwise be expanded forever.
constexpr int kMaxSubstitutions = 64;

// The pipeline prints only the first matching entry's AppID, and empty output means no entry.
constexpr const char* kStartMenuQuery =
    "(Get-StartApps | Where-Object { $_.Name -like '*Codex*' -or $_.AppID -like 'OpenAI.Codex*' } "
    "| Select-Object -First 1).AppID";

// User values come first, so find_in_registry_path tries user folders before system ones.
constexpr const char* kRegistryPathKeys[] = {
    "HKCU\\Environment",
    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
};

// Variable names compare without letter case, as on Windows.
std::optional<std::string> lookup_variable(std::string_view name) {
  // A "%%" in a template asks for the empty name; returning nothing makes expand_path fail.
  if (name.empty()) return std::nullopt;
  // The exact name is tried first. Otherwise every variable is scanned, so %Path% also finds PATH.
  if (auto v = os::get_env(name)) return v;
  for (auto& [n, v] : os::environment()) {
    if (ascii_iequals(n, name)) return v;
  }
  return std::nullopt;
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Using <= keeps empty pieces: "a;;b" gives "a", "" and "b", a trailing separator gives a final
  // "", and empty text gives one "".
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool path_exists(const fs::path& p) {
  // With the error_code overload, a failed query counts as "not there" rather than throwing.
  std::error_code ec;
  return fs::exists(p, ec);
}

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool is_program_file(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return false;
  // On Windows any regular file counts; elsewhere at least one execute bit must be set.
  if constexpr (kWindows) return true;
  const auto perms = fs::status(p, ec).permissions();
  return !ec && (perms & (fs::perms::owner_exec | fs::perms::group_exec |
                          fs::perms::others_exec)) != fs::perms::none;
}

std::vector<std::string> path_extensions() {
  std::string text = os::get_env("PATHEXT").value_or("");
  // Only a blank value falls back to the default list, and empty entries such as in ";;" are
  // dropped.
  if (trim_space(text).empty()) text = ".COM;.EXE;.BAT;.CMD";
  std::vector<std::string> out;
  for (auto& e : split(text, ';')) {
    if (!e.empty()) out.push_back(e);
  }
  return out;
}

// The file names tried in each PATH folder for `name`.
std::vector<std::string> search_names(std::string_view name) {
  // On Windows, a name already ending in a listed extension (case ignored) is tried alone.
  // Otherwise only name plus extension is tried, so "git" gives git.COM, git.EXE, git.BAT and
  // git.CMD. Elsewhere the bare name comes first.
  const auto extensions = path_extensions();
  std::vector<std::string> out;
  if constexpr (kWindows) {
    const std::string ext = to_utf8(to_path(name).extension());
    const bool has_known = std::any_of(extensions.begin(), extensions.end(),
                                       [&](const auto& e) { return ascii_iequals(e, ext); });
    if (has_known) return {std::string(name)};
  } else {
    out.emplace_back(name);
  }
  for (const auto& e : extensions) out.push_back(std::string(name) + e);
  return out;
}

// Characters that the command interpreter would act on when the text later
// reaches a command line. "!" is left alone: every packaged application id
// holds one, and it is special only with delayed expansion, which Parvo never
// turns on.
constexpr std::string_view kAppIdRefused = "&|<>^%\"()";

// Folders of one registry Path value, read through reg.exe.
void collect_registry_folders(const std::string& key, std::vector<std::string>& folders) {
  os::ChildSpec spec;
  spec.program = "reg";
  spec.args = {"query", key, "/v", "Path"};
  spec.flags = os::kNoWindow;
  auto run = os::run_captured(spec, os::kNoLimit);
  // If reg cannot be run, nothing is added.
  if (!run) return;
  // reg.exe writes the console's code page (936 on a Chinese system), never
  // UTF-8: GBK bytes of many folder names (目录) also read as UTF-8.
  for (auto& f : registry_path_folders(os::oem_to_utf8(run->out))) folders.push_back(std::move(f));
}

// The folders of this process's PATH. A relative one is taken against this
// process's working folder, once, here: the path found through it is then
// absolute, and so is the folder a probe (run in another folder) is given.
std::vector<fs::path> own_path_folders() {
  auto path = os::get_env("PATH");
  // With no PATH there are no folders. Empty entries are skipped, and so is a relative folder that
  // cannot be made absolute.
  if (!path) return {};
  std::vector<std::string> folders =
      kWindows ? path_folders(*path) : split(*path, kPathListSeparator);
  std::vector<fs::path> out;
  for (const auto& folder : folders) {
    if (folder.empty()) continue;
    fs::path p = to_path(folder);
    if (!p.is_absolute()) {
      std::error_code ec;
      p = fs::absolute(p, ec);
      if (ec) continue;
    }
    out.push_back(std::move(p));
  }
  return out;
}

// The file's name as its folder holds it: a Windows search for "claude" with
// the extension ".CMD" finds the file claude.cmd under the name claude.CMD.
fs::path own_spelling(const fs::path& file) {
  // Elsewhere the path is returned as built. On Windows, if the listing fails or nothing matches,
  // the built path is returned too.
  if constexpr (!kWindows) return file;
  const std::string wanted = to_utf8(file.filename());
  std::error_code ec;
  for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path name = it->path().filename();
    const auto text = entry_utf8(name);
    if (text && ascii_iequals(*text, wanted)) return file.parent_path() / name;
  }
  return file;
}

}  // namespace

ToolLocation locate_codex_desktop(std::chrono::milliseconds limit) {
  os::ChildSpec spec;
  spec.program = "powershell";
  spec.args = {"-NoProfile", "-Command", kStartMenuQuery};
  // The child gets PATH only after it passes through safe_path.
  spec.env = {{"PATH", safe_path(os::get_env("PATH").value_or(""))}};
  spec.flags = os::kNoWindow;
  auto run = os::run_captured(spec, limit);
  if (!run) return {};  // not started, or still running at the limit
  const std::string id(trim_space(utf8_lossy(run->out)));
  // An empty answer, or one holding a refused character, counts as not found.
  if (id.empty() || !is_shell_safe(id, kAppIdRefused)) return {};
  return {true, id};
}

std::optional<std::string> expand_path(std::string_view tmpl) {
  std::string text(tmpl);
  // Only the start is checked, so the first character is replaced by the home folder.
  if (text.starts_with("~")) {
    auto home = home_dir();
    if (!home) return std::nullopt;
    text = to_utf8(*home) + text.substr(1);
  }
  // Each pass searches again from the start of the text, so a value that itself holds %B% is
  // expanded in turn. For example, with A="%B%" and B="C:", "%A%/x" becomes "%B%/x" and then
  // "C:/x". An unpaired "%", an unknown variable or a non-UTF-8 value all fail.
  for (int substitutions = 0;; ++substitutions) {
    const std::size_t open = text.find('%');
    if (open == std::string::npos) return text;
    // The limit is checked after the "no % left" return, so text that finishes on the 64th
    // substitution still succeeds.
    if (substitutions == kMaxSubstitutions) return std::nullopt;
    const std::size_t close = text.find('%', open + 1);
    if (close == std::string::npos) return std::nullopt;
    auto value = lookup_variable(std::string_view(text).substr(open + 1, close - open - 1));
    if (!value || !is_utf8(*value)) return std::nullopt;
    text.replace(open, close - open + 1, *value);
  }
}

std::optional<std::string> resolve_candidate_path(std::string_view tmpl) {
  const std::size_t star = tmpl.find('*');
  if (star == std::string_view::npos) {
    auto path = expand_path(tmpl);
    if (!path || !path_exists(to_path(*path))) return std::nullopt;
    return path;
  }
  std::string_view rest = tmpl.substr(star + 1);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  const std::string_view before = tmpl.substr(0, star);
  const std::size_t slash = before.rfind('/');
  // A star with no "/" before it gives nothing.
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view folder_tmpl = before.substr(0, slash);
  while (!folder_tmpl.empty() && folder_tmpl.back() == '/') folder_tmpl.remove_suffix(1);
  const std::string prefix(before.substr(slash + 1));

  auto folder = expand_path(folder_tmpl);
  if (!folder) return std::nullopt;
  std::error_code ec;
  fs::directory_iterator it(to_path(*folder), ec);
  if (ec) return std::nullopt;
  std::vector<fs::path> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // A failed step ends the listing, but the entries already gathered are still tried.
    if (ec) break;
    // A name with no UTF-8 form is passed over, as an unreadable entry is.
    const auto name = entry_utf8(it->path().filename());
    if (name && name->starts_with(prefix)) entries.push_back(it->path());
  }
  // Listing order differs between systems; sorted, the pick is repeatable.
  std::sort(entries.begin(), entries.end());
  for (const auto& entry : entries) {
    // With no rest, the matching entry itself is the answer.
    const fs::path candidate = rest.empty() ? entry : entry / to_path(rest);
    if (path_exists(candidate)) return to_utf8(candidate);
  }
  return std::nullopt;
}

std::vector<std::string> candidate_folders(std::string_view tmpl) {
  // The file name after the last "/" is dropped, so a star in the file name is not seen here, and
  // the folder is used as written.
  const std::size_t slash = tmpl.rfind('/');
  if (slash == std::string_view::npos) return {};
  const std::string_view folder_tmpl = tmpl.substr(0, slash);
  std::vector<std::string> out;
  const std::size_t star = folder_tmpl.find('*');
  if (star == std::string_view::npos) {
    if (auto folder = expand_path(folder_tmpl); folder && is_folder(to_path(*folder))) {
      out.push_back(*folder);
    }
    return out;
  }
  const std::size_t base_end = folder_tmpl.rfind('/', star);
  if (base_end == std::string_view::npos) return {};
  const std::string prefix(folder_tmpl.substr(base_end + 1, star - base_end - 1));
  std::string_view rest = folder_tmpl.substr(star + 1);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  auto base = expand_path(folder_tmpl.substr(0, base_end));
  if (!base) return {};
  std::vector<fs::path> matches;
  std::error_code ec;
  fs::directory_iterator it(to_path(*base), ec);
  // If the base cannot be opened, ec is already set and the loop adds nothing.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const auto name = entry_utf8(it->path().filename());
    if (!name || !name->starts_with(prefix)) continue;
    const fs::path folder = rest.empty() ? it->path() : it->path() / to_path(rest);
    if (is_folder(folder)) matches.push_back(folder);
  }
  std::sort(matches.begin(), matches.end());
  for (const auto& m : matches) out.push_back(to_utf8(m));
  return out;
}

std::optional<std::string> search_path(std::string_view name) {
  if (name.empty()) return std::nullopt;
  const auto names = search_names(name);
  // Folders form the outer loop, so any name in an earlier PATH folder beats every name in a later
  // one.
  for (const auto& dir : own_path_folders()) {
    for (const auto& n : names) {
      const fs::path candidate = dir / to_path(n);
      if (is_program_file(candidate)) return to_utf8(own_spelling(candidate));
    }
  }
  return std::nullopt;
}

ToolLocation locate_tool(const ToolEntry& tool) {
  // Only this id uses the Start-menu query. For any other tool, a hit on PATH comes first, then
  // each template in order, and nothing gives found == false.
  if (tool.id == "codexdesktop") return locate_codex_desktop();
  if (!tool.command.empty()) {
    if (auto hit = search_path(tool.command)) return {true, *hit};
  }
  for (const auto& tmpl : tool.candidate_paths) {
    if (auto hit = resolve_candidate_path(tmpl)) return {true, *hit};
  }
  return {};
}

std::optional<std::string> locate_executable(std::string_view name,
                                             const std::vector<std::string>& templates) {
  if (auto hit = search_path(name)) return hit;
  // The registry stage looks only for name + ".exe", and only checks that the file exists.
  if (auto hit = find_in_registry_path({std::string(name) + ".exe"})) return hit;
  for (const auto& tmpl : templates) {
    if (auto hit = resolve_candidate_path(tmpl)) return hit;
  }
  return std::nullopt;
}

std::vector<std::string> registry_path_folders(std::string_view reg_output) {
  std::vector<std::string> folders;
  for (std::string line : split(reg_output, '\n')) {
    // Removing the trailing "\r" handles reg's CRLF line endings.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string_view value;
    if (auto at = line.find("REG_EXPAND_SZ"); at != std::string::npos) {
      // 13 and 6 are the lengths of the type names, so the value starts right after the type. "
      // Path    REG_EXPAND_SZ    %USERPROFILE%\bin;C:\x;" gives "%USERPROFILE%\bin" and "C:\x".
      value = std::string_view(line).substr(at + 13);
    } else if (auto at2 = line.find("REG_SZ"); at2 != std::string::npos) {
      value = std::string_view(line).substr(at2 + 6);
    } else {
      continue;
    }
    for (const auto& piece : split(trim_space(value), ';')) {
      const std::string_view folder = trim_space(piece);
      if (!folder.empty()) folders.emplace_back(folder);
    }
  }
  return folders;
}

std::optional<std::string> find_in_registry_path(const std::vector<std::string>& file_names) {
  std::vector<std::string> folders;
  // Both keys are read before any search. A folder whose expansion fails is skipped, and the first
  // file that exists wins.
  for (const char* key : kRegistryPathKeys) collect_registry_folders(key, folders);
  for (const auto& folder : folders) {
    auto expanded = expand_path(folder);
    if (!expanded) continue;
    for (const auto& name : file_names) {
      const fs::path candidate = to_path(*expanded) / to_path(name);
      if (path_exists(candidate)) return to_utf8(candidate);
    }
  }
  return std::nullopt;
}

std::optional<std::string> locate_python(int limit_seconds) {
  for (const char* name : {"py", "python", "python3"}) {
    // A name must also answer --version with exit code 0 within the limit; otherwise the next name
    // is tried.
    if (auto hit = search_path(name); hit && can_run_version(*hit, limit_seconds)) return hit;
  }
  // Only the first registry hit is checked, and if it fails the search moves on to the catalog.
  if (auto hit = find_in_registry_path({"py.exe", "python.exe", "python3.exe"})) {
    if (can_run_version(*hit, limit_seconds)) return hit;
  }
  for (const auto& runtime : runtime_catalog()) {
    // Only the catalog's "python" entries are used, with their templates tried in order.
    if (runtime.id != "python") continue;
    for (const auto& tmpl : runtime.candidate_paths) {
      if (auto hit = resolve_candidate_path(tmpl); hit && can_run_version(*hit, limit_seconds))
        return hit;
    }
  }
  return std::nullopt;
}

bool can_run_version(std::string_view program, int limit_seconds) {
  os::ChildSpec spec;
  spec.program = std::string(program);
  spec.args = {"--version"};
  spec.flags = os::kNoWindow;
  spec.output_limit = 0;  // only the exit code counts
  auto run = run_with_timeout(spec, limit_seconds);
  // A run that fails or times out gives false, and so does any nonzero exit code.
  return run && run->exit_code == 0;
}

}  // namespace parvo
