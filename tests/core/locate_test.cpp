/*
 * Tests how the program finds tools: expanding path templates with a leading ~ and %VAR%
 * references, resolving templates with a star in one component, searching PATH with PATHEXT,
 * reading the registry's Path values through a fake reg, and the order in which locate_tool,
 * locate_executable and locate_python try these sources. Each test builds a TestEnv whose home,
 * app-data folders and PATH lie in a scratch tree, and installs fake programs whose plans state
 * the only runs they answer. Results are compared as UTF-8 strings built the way the template
 * writes them, so an expected path keeps the template's own separators.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "core/catalog.hpp"
#include "core/locate.hpp"
#include "core/os/os.hpp"
#include "core/process.hpp"
#include "core/utf8_path.hpp"
#include "exe_fixture.hpp"
#include "support/test_env.hpp"

namespace fs = std::filesystem;

namespace parvo {
namespace {

using testing::install_exe;
using testing::kRoomyLimitSeconds;
using Clock = std::chrono::steady_clock;
using testing::kWindows;
using testing::TestEnv;

// UTF-8 form of a path, the form the located paths are returned in.
std::string text(const fs::path& p) {
  return to_utf8(p);
}

// What reg.exe prints for one value (a blank line, the key, the value line).
std::string reg_output(const std::string& key, const std::string& type, const std::string& value) {
  // For key "K", type "REG_SZ" and value "C:\a" this gives "\r\nK\r\n    Path    REG_SZ
  // C:\a\r\n\r\n": four spaces around each field, CRLF line ends.
  return "\r\n" + key + "\r\n    Path    " + type + "    " + value + "\r\n\r\n";
}

// A reg fake that answers the user query and the machine query with their own values; any other
// reg run is not in its plan and fails the test.
Json reg_plan(const std::string& user_value, const std::string& machine_value) {
  return {
      {"cases",
       Json::array({
           {{"args", {"query", "HKCU\\Environment", "/v", "Path"}},
            {"stdout", reg_output("HKEY_CURRENT_USER\\Environment", "REG_EXPAND_SZ", user_value)}},
           {{"args",
             {"query", "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
              "/v", "Path"}},
            {"stdout", reg_output("HKEY_LOCAL_MACHINE\\SYSTEM\\...", "REG_SZ", machine_value)}},
       })}};
}

// Uses the catalog entry the program itself ships, so these tests follow the catalog's commands
// and templates.
ToolEntry tool(const std::string& id) {
  return *find_tool(tool_catalog(), id);
}

// The same bytes as a fake's "stdout_hex", for output that is not UTF-8.
std::string hex(std::string_view bytes) {
  // Two lowercase digits per byte, high half first: for byte 0xC4, c >> 4 is 12 giving 'c' and c &
  // 15 is 4 giving '4', so "c4".
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

TEST(ExpandPath, TemplatesAndTheirExpansion) {
  TestEnv env;
  // A chain, a value that refers to itself, and two values that refer to each other, for the
  // expansion cases below.
  env.set("PARVO_A", "%PARVO_B%");
  env.set("PARVO_B", "C:\\d");
  env.set("PARVO_SELF", "x%PARVO_SELF%");
  env.set("PARVO_PING", "%PARVO_PONG%");
  env.set("PARVO_PONG", "%PARVO_PING%");
  env.set("PARVO_EMPTY", "");
  // Unset outright, which differs from PARVO_EMPTY, which is set to an empty value.
  env.set("PARVO_UNSET", std::nullopt);
  const std::string home = text(env.home());
  const std::string local = text(env.local_app_data());
  struct Case {
    std::string tmpl;
    std::optional<std::string> want;
  };
  // A ~ counts only as the whole template or before a slash; a % with no closing % gives nothing,
  // as does any reference to an unset name, and a value's inserted text is not checked or
  // normalised ("~/%PARVO_B%" keeps its backslash).
  const Case cases[] = {
      {"~/x", home + "/x"},
      {"~", home},
      {"a~/x", "a~/x"},
      {"C:/plain/path", "C:/plain/path"},
      {"", ""},
      {"%LOCALAPPDATA%/Programs/cursor/Cursor.exe", local + "/Programs/cursor/Cursor.exe"},
      {"%localappdata%/x", local + "/x"},  // letter case of names does not count
      {"%PARVO_A%\\x", "C:\\d\\x"},        // a value's own reference is expanded too
      {"%PARVO_EMPTY%/y", "/y"},
      {"~/%PARVO_B%", home + "/C:\\d"},
      {"%PARVO_UNSET%/x", std::nullopt},
      {"%LOCALAPPDATA%/%PARVO_UNSET%", std::nullopt},
      {"50%", std::nullopt},
      {"a%b", std::nullopt},
      {"%%", std::nullopt},
      {"%PARVO_SELF%", std::nullopt},  // refers to itself: bounded, then nothing
      {"%PARVO_PING%", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(expand_path(c.tmpl), c.want) << c.tmpl;
}

TEST(ExpandPath, NothingWithoutProfileOrWithAValueThatIsNotUtf8) {
  TestEnv env;
  if (!kWindows) {  // Windows values are UTF-16 text, always convertible
    env.set("PARVO_BYTES", "a\xFF");
    EXPECT_EQ(expand_path("%PARVO_BYTES%/x"), std::nullopt);
  }
  // With neither profile variable set, a leading ~ cannot be expanded and the whole template gives
  // nothing, while a ~ in the middle is plain text.
  env.set("USERPROFILE", std::nullopt);
  env.set("HOME", std::nullopt);
  EXPECT_EQ(expand_path("~/x"), std::nullopt);
  EXPECT_EQ(expand_path("x/~"), "x/~");
}

TEST(ResolveCandidatePath, PlainTemplateGivesTheExistingPathAsWritten) {
  TestEnv env;
  env.write("AppData/Local/Programs/cursor/Cursor.exe", "");
  fs::create_directories(env.local_app_data() / "Folder");
  const std::string local = text(env.local_app_data());
  EXPECT_EQ(resolve_candidate_path("%LOCALAPPDATA%/Programs/cursor/Cursor.exe"),
            local + "/Programs/cursor/Cursor.exe");
  // A folder counts as existing, not only a file.
  EXPECT_EQ(resolve_candidate_path("%LOCALAPPDATA%/Folder"), local + "/Folder");
  EXPECT_EQ(resolve_candidate_path("%LOCALAPPDATA%/Programs/cursor/Missing.exe"), std::nullopt);
  EXPECT_EQ(resolve_candidate_path("%PARVO_UNSET_VAR%/Programs/cursor/Cursor.exe"), std::nullopt);
}

TEST(ResolveCandidatePath, StarMatchesFoldersByPrefixThatHoldTheRest) {
  TestEnv env;
  const fs::path base = env.local_app_data() / "AnthropicClaude";
  // This folder matches the prefix but lacks the rest of the template, so it is never a match.
  fs::create_directories(base / "app-0.9.0");  // no claude.exe inside
  env.write("AppData/Local/AnthropicClaude/other-3.0/claude.exe", "");
  env.write("AppData/Local/AnthropicClaude/app-1.2.0/claude.exe", "");
  env.write("AppData/Local/AnthropicClaude/app-1.10.0/claude.exe", "");
  const std::string tmpl = "%LOCALAPPDATA%/AnthropicClaude/app-*/claude.exe";
  const fs::path folder = to_path(text(env.local_app_data()) + "/AnthropicClaude");
  // Several matches: the first in name order.
  EXPECT_EQ(resolve_candidate_path(tmpl), text(folder / "app-1.10.0" / "claude.exe"));
  fs::remove_all(base / "app-1.10.0");
  EXPECT_EQ(resolve_candidate_path(tmpl), text(folder / "app-1.2.0" / "claude.exe"));
  fs::remove_all(base / "app-1.2.0");
  EXPECT_EQ(resolve_candidate_path(tmpl), std::nullopt);

  // A star that ends the template, and one that begins its component.
  EXPECT_EQ(resolve_candidate_path("%LOCALAPPDATA%/AnthropicClaude/oth*"),
            text(folder / "other-3.0"));
  // Doubled slashes make empty components, which the result does not keep; a lone star here
  // matches both remaining folders, but only other-3.0 holds claude.exe, since app-0.9.0 has none.
  EXPECT_EQ(resolve_candidate_path("%LOCALAPPDATA%/AnthropicClaude//*//claude.exe"),
            text(folder / "other-3.0" / "claude.exe"));
  EXPECT_EQ(resolve_candidate_path("%LOCALAPPDATA%/Missing/app-*/claude.exe"), std::nullopt);
  EXPECT_EQ(resolve_candidate_path("%PARVO_UNSET_VAR%/app-*/claude.exe"), std::nullopt);
}

TEST(SearchPath, FolderOrderAndExtensions) {
  TestEnv env;
  const fs::path first = env.root() / "first";
  const fs::path second = env.root() / "second";
  const fs::path in_second = env.install_fake("tool", {}, second);
  // The PATH separator is the platform's: ";" on Windows, ":" elsewhere.
  env.set("PATH", text(first) + (kWindows ? ";" : ":") + text(second));
  EXPECT_EQ(search_path("tool"), text(in_second));
  const fs::path in_first = env.install_fake("tool", {}, first);
  // The same name in an earlier PATH folder takes over.
  EXPECT_EQ(search_path("tool"), text(in_first));
  EXPECT_EQ(search_path("absent"), std::nullopt);
  EXPECT_EQ(search_path(""), std::nullopt);

  // A name found through PATHEXT.
  const fs::path shim = install_exe(env, second, "shim", Json::object(), ".CMD");
  env.set("PATHEXT", ".COM;.EXE;.BAT;.CMD");
  EXPECT_EQ(search_path("shim"), text(shim));
  // With PATH unset nothing is searched, though the fake is still on disk.
  env.set("PATH", std::nullopt);
  EXPECT_EQ(search_path("tool"), std::nullopt);
}

TEST(SearchPath, QuotedPathFolderIsSearchedAsTheProcessLayerRunsFromIt) {
  if (!kWindows) GTEST_SKIP() << "a quoted PATH folder is a Windows form";
  TestEnv env;
  const fs::path folder = env.root() / "my tools;2";
  const fs::path claude = env.install_fake(
      "claude", {{"args", Json::array({"--version"})}, {"stdout", "2.1.3"}}, folder);
  // The first PATH folder is quoted and its name holds a ';', which inside the quotes does not
  // split the folder.
  env.set("PATH", "\"" + text(folder) + "\";" + text(env.bin()));
  const ToolLocation hit = locate_tool(tool("claude"));
  EXPECT_TRUE(hit.found);
  EXPECT_EQ(hit.path, text(claude));
  // The process layer starts the same program by its bare name.
  auto run = run_with_timeout({"claude", {"--version"}, {}, {}, os::kNoWindow}, 30);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->out, "2.1.3");
}

TEST(SearchPath, FoundThroughPathextUnderTheFilesOwnName) {
  if (!kWindows) GTEST_SKIP() << "file names differ in letter case there";
  TestEnv env;
  env.set("PATHEXT", ".COM;.EXE;.BAT;.CMD");
  // Each spelling is written, located and removed before the next, and the located path must keep
  // that file's own letter case rather than PATHEXT's ".CMD".
  for (const char* file : {"claude.cmd", "Claude.Cmd", "claude.CMD"}) {
    const fs::path shim = env.bin() / file;
    std::ofstream(shim, std::ios::binary) << "@echo off\r\n";
    EXPECT_EQ(locate_tool(tool("claude")).path, text(shim)) << file;
    fs::remove(shim);
  }
}

TEST(SearchPath, PlainFilesThatCannotRunAreNotPrograms) {
  if (kWindows) GTEST_SKIP() << "no execute permission there";
  TestEnv env;
  // The path is relative to home, so this lands in the bin folder on PATH, beside a plain folder
  // under a bare name.
  env.write("../bin/notes", "text");
  fs::create_directories(env.bin() / "dir");
  EXPECT_EQ(search_path("notes"), std::nullopt);
  EXPECT_EQ(search_path("dir"), std::nullopt);
}

TEST(LocateTool, CommandOnPathThenFirstExistingCandidate) {
  TestEnv env;
  EXPECT_FALSE(locate_tool(tool("claude")).found);

  // Both candidate files exist and the npm one is expected, so the catalog's template order
  // decides, not which file was written first.
  env.write("AppData/Local/pnpm/claude.exe", "");
  env.write("AppData/Roaming/npm/claude.cmd", "");
  auto by_template = locate_tool(tool("claude"));
  EXPECT_TRUE(by_template.found);
  EXPECT_EQ(by_template.path, text(env.app_data()) + "/npm/claude.cmd");

  const fs::path on_path = env.install_fake("claude");
  // A command on PATH comes ahead of every template.
  EXPECT_EQ(locate_tool(tool("claude")).path, text(on_path));

  // Desktop applications have no command: only their templates count.
  env.install_fake("clawx");
  EXPECT_FALSE(locate_tool(tool("clawx")).found);
  env.write("AppData/Local/Programs/clawx/ClawX.exe", "");
#ifdef _WIN32
  // Letter case does not count in Windows file names: the first template matches.
  const std::string folder = "/Programs/ClawX/ClawX.exe";
#else
  const std::string folder = "/Programs/clawx/ClawX.exe";
#endif
  EXPECT_EQ(locate_tool(tool("clawx")).path, text(env.local_app_data()) + folder);
}

TEST(LocateTool, PipToolsInTheScriptsFolderOfAnyPython3) {
  TestEnv env;
  const fs::path local_python = env.local_app_data() / "Programs" / "Python";
  const fs::path user_python = env.app_data() / "Python";
  for (const char* id : {"hermes", "nanobot"}) {
    const std::string exe = std::string(id) + ".exe";
    struct Case {
      fs::path folder;
      std::string want;  // the path as the template gives it
    };
    // Listed folder, then the part of the template after the star, as given.
    const fs::path local = to_path(text(env.local_app_data()) + "/Programs/Python");
    const fs::path user = to_path(text(env.app_data()) + "/Python");
    const fs::path rest = to_path("Scripts/" + exe);
    const Case cases[] = {
        {local_python / "Python313" / "Scripts", text(local / "Python313" / rest)},
        {user_python / "Python313" / "Scripts", text(user / "Python313" / rest)},
        {local_python / "Python314" / "Scripts", text(local / "Python314" / rest)},
    };
    for (const auto& c : cases) {
      // env.write takes a path relative to home, hence the relative form of each absolute folder.
      env.write(fs::relative(c.folder / exe, env.home()), "");
      const ToolLocation hit = locate_tool(tool(id));
      EXPECT_TRUE(hit.found) << c.want;
      EXPECT_EQ(hit.path, c.want);
      // Removes the whole PythonNNN folder, so each case finds only its own interpreter folder.
      fs::remove_all(c.folder.parent_path());
    }
    // The listed folders stay first.
    env.write(fs::relative(local_python / "Python313" / "Scripts" / exe, env.home()), "");
    env.write(fs::relative(local_python / "Python312" / "Scripts" / exe, env.home()), "");
    EXPECT_EQ(locate_tool(tool(id)).path,
              text(env.local_app_data()) + "/Programs/Python/Python312/Scripts/" + exe);
    // A Python 2 folder is no match.
    fs::remove_all(local_python);
    // A folder named Python27 matches neither a listed folder nor the star form, so the tool is
    // not found.
    env.write(fs::relative(local_python / "Python27" / "Scripts" / exe, env.home()), "");
    EXPECT_FALSE(locate_tool(tool(id)).found) << id;
    fs::remove_all(local_python);
  }
}

// NTFS allows names that are not valid UTF-16 (an unpaired surrogate); a
// POSIX name may be any bytes. Such a name has no UTF-8 form.
TEST(EntryUtf8, NamesWithoutAUtf8FormGiveNothing) {
  EXPECT_EQ(entry_utf8(to_path("Python313")), "Python313");
  EXPECT_EQ(entry_utf8(to_path("张三 한글")), "张三 한글");
#ifdef _WIN32
  // A high surrogate with no low one after it.
  EXPECT_EQ(entry_utf8(fs::path(std::wstring{L'P', wchar_t(0xD800)})), std::nullopt);
  // A low surrogate with no high one before it.
  EXPECT_EQ(entry_utf8(fs::path(std::wstring{wchar_t(0xDC00), L'x'})), std::nullopt);
#else
  // Byte 0xFF never occurs in UTF-8.
  EXPECT_EQ(entry_utf8(fs::path(std::string("Python3\xFF"))), std::nullopt);
#endif
}

// A folder entry without a UTF-8 name is passed over, not the whole scan.
TEST(LocateTool, AnEntryWithoutAUtf8NameIsPassedOver) {
#ifdef _WIN32
  GTEST_SKIP() << "Wine cannot make a file whose name is not valid UTF-16";
#else
  TestEnv env;
  const fs::path python = env.local_app_data() / "Programs" / "Python";
  // A folder whose name ends in byte 0xFF, holding the file the template asks for.
  env.write(
      fs::relative(python / std::string("Python3\xFF") / "Scripts" / "hermes.exe", env.home()), "");
  EXPECT_FALSE(locate_tool(tool("hermes")).found);
  // The star's only match has no UTF-8 name, so the folder list is empty rather than an error.
  EXPECT_TRUE(candidate_folders("%LOCALAPPDATA%/Programs/Python/Python3*/Scripts/x").empty());
  // Once a readable folder exists beside the unreadable one, the scan still reaches it.
  env.write(fs::relative(python / "Python313" / "Scripts" / "hermes.exe", env.home()), "");
  EXPECT_EQ(locate_tool(tool("hermes")).path,
            text(env.local_app_data()) + "/Programs/Python/Python313/Scripts/hermes.exe");
#endif
}

TEST(LocateTool, ClaudeDesktopThroughItsStarTemplate) {
  TestEnv env;
  env.write("AppData/Local/AnthropicClaude/app-1.0.0/claude.exe", "");
  auto hit = locate_tool(tool("claudedesktop"));
  ASSERT_TRUE(hit.found);
  EXPECT_EQ(hit.path, text(to_path(text(env.local_app_data()) + "/AnthropicClaude") / "app-1.0.0" /
                           "claude.exe"));
  env.write("AppData/Local/AnthropicClaude/app-2.26454.2/claude.exe", "");
  EXPECT_EQ(locate_tool(tool("claudedesktop")).path,
            text(env.local_app_data()) + "/AnthropicClaude/app-2.26454.2/claude.exe");
}

TEST(LocateTool, CodexDesktopByItsStartMenuApplicationId) {
  TestEnv env;
  // Without any powershell to run, the Start-menu query cannot be made and the entry counts as not
  // found.
  EXPECT_FALSE(locate_tool(tool("codexdesktop")).found);  // no PowerShell at all

  // The fake exits 1 yet the entry is found: its printed id, trimmed of the leading spaces and the
  // CRLF, is used whatever the exit code.
  env.install_fake("powershell", {{"args", {"-NoProfile", "-Command"}},
                                  {"stdout", "  OpenAI.Codex_2p2nqsd0c76g0!App\r\n"},
                                  {"exit", 1}});
  auto hit = locate_tool(tool("codexdesktop"));
  EXPECT_TRUE(hit.found);
  EXPECT_EQ(hit.path, "OpenAI.Codex_2p2nqsd0c76g0!App");
  const auto calls = env.calls("powershell");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["args"],
            Json::array({"-NoProfile", "-Command",
                         "(Get-StartApps | Where-Object { $_.Name -like '*Codex*' -or $_.AppID "
                         "-like 'OpenAI.Codex*' } | Select-Object -First 1).AppID"}));
  // The query runs with the PATH that safe_path gives for the test's bin folder, not the process's
  // own PATH.
  EXPECT_EQ(calls[0]["env"]["PATH"], safe_path(text(env.bin())));

  // Nothing printed, or an id that would act on a command line: not found.
  for (const char* printed :
       {"", " \r\n", "Codex & calc", "a|b", "x\"y", "%PATH%", "a^b", "two\r\nlines", "(x)"}) {
    env.install_fake("powershell", {{"args", {"-NoProfile", "-Command"}}, {"stdout", printed}});
    EXPECT_FALSE(locate_tool(tool("codexdesktop")).found) << printed;
  }
}

TEST(LocateTool, CodexDesktopQueryRunsThePowerShellOfTheSystemFolders) {
  if (!kWindows) GTEST_SKIP() << "the system folders are Windows folders";
  TestEnv env;
  // PowerShell's folder is in the query's PATH only, not in this process's.
  env.install_fake(
      "powershell",
      {{"args", {"-NoProfile", "-Command"}}, {"stdout", "OpenAI.Codex_2p2nqsd0c76g0!App\r\n"}},
      env.system32() / "WindowsPowerShell" / "v1.0");
  const ToolLocation hit = locate_tool(tool("codexdesktop"));
  EXPECT_TRUE(hit.found);
  EXPECT_EQ(hit.path, "OpenAI.Codex_2p2nqsd0c76g0!App");
}

TEST(LocateTool, HungStartMenuQueryCountsAsNotFoundAtItsLimit) {
  TestEnv env;
  env.install_fake("powershell", {{"args", {"-NoProfile", "-Command"}},
                                  {"sleep_ms", 30000},
                                  {"stdout", "OpenAI.Codex_x!App"}});
  // The fake would sleep 30 s; a 300 ms limit must yield not-found well before the 20 s bound, so
  // the query is not waited out.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(locate_codex_desktop(std::chrono::milliseconds(300)).found);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(RegistryPath, FoldersOfTheValueLinesInOrder) {
  // Empty entries between ";;" and trailing spaces are dropped.
  EXPECT_EQ(registry_path_folders(reg_output("HKEY_CURRENT_USER\\Environment", "REG_EXPAND_SZ",
                                             "%USERPROFILE%\\bin;;C:\\Tools   ")),
            (std::vector<std::string>{"%USERPROFILE%\\bin", "C:\\Tools"}));
  // Spaces around each entry are trimmed and duplicates kept; only lines naming Path are read,
  // other lines are skipped, and a type name appearing inside the value (D:\REG_SZ\x) stays part
  // of the value.
  EXPECT_EQ(registry_path_folders("    Path    REG_SZ    C:\\a ; C:\\b;C:\\a\n"
                                  "    Other    REG_DWORD    0x1\n"
                                  "garbage\n"
                                  "    Path    REG_EXPAND_SZ    D:\\REG_SZ\\x"),
            (std::vector<std::string>{"C:\\a", "C:\\b", "C:\\a", "D:\\REG_SZ\\x"}));
  EXPECT_TRUE(registry_path_folders("").empty());
  EXPECT_TRUE(registry_path_folders("ERROR: The system was unable to find the value\r\n").empty());
}

TEST(FindInRegistryPath, UserValueThenMachineValueExpandedAndJoined) {
  TestEnv env;
  EXPECT_EQ(find_in_registry_path({"tool.exe"}), std::nullopt);  // no reg at all

  // The user value holds an empty entry and one with an unset variable, and neither stops the
  // other folders being searched.
  env.install_fake(
      "reg", reg_plan("%USERPROFILE%/userbin;;%PARVO_UNSET_VAR%/x", "%LOCALAPPDATA%/machinebin"));
  // Neither expanded folder holds tool.exe yet.
  EXPECT_EQ(find_in_registry_path({"tool.exe"}), std::nullopt);
  env.write("AppData/Local/machinebin/tool.exe", "");
  EXPECT_EQ(find_in_registry_path({"tool.exe"}),
            text(to_path(text(env.local_app_data()) + "/machinebin") / "tool.exe"));
  env.write("userbin/other.exe", "");
  // Folder order comes first, then the order of the names.
  EXPECT_EQ(find_in_registry_path({"tool.exe", "other.exe"}),
            text(to_path(text(env.home()) + "/userbin") / "other.exe"));

  const auto calls = env.calls("reg");
  // The user value is queried first, then the machine value.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0]["args"], Json::array({"query", "HKCU\\Environment", "/v", "Path"}));
  EXPECT_EQ(calls[1]["args"][1],
            "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment");
}

// reg.exe prints the console's code page; the GBK bytes of 目录 also form
// valid UTF-8 ("Ŀ¼") and must still be read as GBK.
TEST(FindInRegistryPath, ValueInTheConsoleCodePage) {
  for (const std::string folder : {"工具", "目录", "陆模木"}) {
    TestEnv env;
    const fs::path tool = env.write(to_path(folder + "/tool.exe"), "");
    const std::string line = reg_output("HKEY_CURRENT_USER\\Environment", "REG_EXPAND_SZ",
                                        "%USERPROFILE%/" + folder + ";C:\\Other");
    // The plan's stdout is given as hex of the line's GBK bytes, since those bytes are not meant
    // to be read as UTF-8.
    env.install_fake(
        "reg", {{"args", Json::array({"query"})}, {"stdout_hex", hex(os::utf8_to_gbk(line))}});
    const auto hit = find_in_registry_path({"tool.exe"});
    ASSERT_TRUE(hit.has_value()) << folder;
    // Compared with fs::equivalent because the found path's separators follow the registry value,
    // not the written path.
    EXPECT_TRUE(fs::equivalent(to_path(*hit), tool)) << *hit;
  }
}

TEST(LocateExecutable, PathThenRegistryThenTemplates) {
  TestEnv env;
  const std::vector<std::string> templates = {"%LOCALAPPDATA%/nope/node.exe",
                                              "%LOCALAPPDATA%/tpl/node.exe"};
  // Nothing found on PATH, in the registry or under any template.
  EXPECT_EQ(locate_executable("node", templates), std::nullopt);
  env.write("AppData/Local/tpl/node.exe", "");
  EXPECT_EQ(locate_executable("node", templates), text(env.local_app_data()) + "/tpl/node.exe");
  // A registry folder holding node.exe comes ahead of a template that also exists; the machine
  // value is left empty.
  env.install_fake("reg", reg_plan("%USERPROFILE%/reg", ""));
  env.write("reg/node.exe", "");
  EXPECT_EQ(locate_executable("node", templates),
            text(to_path(text(env.home()) + "/reg") / "node.exe"));
  // A node on PATH comes ahead of the registry.
  const fs::path on_path = env.install_fake("node");
  EXPECT_EQ(locate_executable("node", templates), text(on_path));
}

TEST(CanRunVersion, ExitCodeZeroWithinTheLimit) {
  TestEnv env;
  const auto check = [](const fs::path& p) { return can_run_version(text(p), kRoomyLimitSeconds); };
  EXPECT_TRUE(
      check(env.install_fake("good", {{"args", Json::array({"--version"})}, {"stdout", "1.0"}})));
  EXPECT_FALSE(check(env.install_fake(
      "bad", {{"args", Json::array({"--version"})}, {"stdout", "1.0"}, {"exit", 1}})));
  // A path with no file behind it fails rather than throwing.
  EXPECT_FALSE(check(env.bin() / "missing"));
  // The check's only argument is --version.
  EXPECT_EQ(env.calls("good")[0]["args"], Json::array({"--version"}));

  // One still running at its limit fails, and is not waited for.
  const fs::path slow = env.install_fake(
      "slow", {{"args", Json::array({"--version"})}, {"sleep_ms", 60000}, {"stdout", "1.0"}});
  const auto start = Clock::now();
  // With a 1 s limit, the check must wait at least that long and then give up, well before the
  // fake's 60 s sleep ends.
  EXPECT_FALSE(can_run_version(text(slow), 1));
  const auto took = Clock::now() - start;
  EXPECT_GE(took, std::chrono::seconds(1));
  EXPECT_LT(took, std::chrono::seconds(30));
}

TEST(LocatePython, SkipsInterpretersThatFailTheirVersionCheck) {
  TestEnv env;
  EXPECT_EQ(locate_python(kRoomyLimitSeconds), std::nullopt);
  // Both fakes on PATH fail the version check, one by exit 9009 and one by exit 1 despite printing
  // a version, so neither is returned.
  env.install_fake("py", {{"args", Json::array({"--version"})}, {"exit", 9009}});
  env.install_fake(
      "python", {{"args", Json::array({"--version"})}, {"stdout", "Python 3.11.0"}, {"exit", 1}});
  EXPECT_EQ(locate_python(kRoomyLimitSeconds), std::nullopt);

  const fs::path py312 = env.local_app_data() / "Programs" / "Python" / "Python312";
  install_exe(env, py312, "python",
              {{"args", Json::array({"--version"})}, {"stdout", "Python 3.12.1"}});
  EXPECT_EQ(locate_python(kRoomyLimitSeconds),
            text(env.local_app_data()) + "/Programs/Python/Python312/python.exe");

  // A python3.exe in a registry Path folder comes ahead of the one in the Programs\Python folder.
  env.install_fake("reg", reg_plan("%USERPROFILE%/regpy", ""));
  const fs::path reg_folder = env.home() / "regpy";
  install_exe(env, reg_folder, "python3",
              {{"args", Json::array({"--version"})}, {"stdout", "Python 3.13.0"}});
  EXPECT_EQ(locate_python(kRoomyLimitSeconds),
            text(to_path(text(env.home()) + "/regpy") / "python3.exe"));

  // A working python3 on PATH comes ahead of the registry one, while the failing python on PATH is
  // still passed over.
  const fs::path python3 = env.install_fake(
      "python3", {{"args", Json::array({"--version"})}, {"stdout", "Python 3.10.0"}});
  EXPECT_EQ(locate_python(kRoomyLimitSeconds), text(python3));
}

}  // namespace
}  // namespace parvo
