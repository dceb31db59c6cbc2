// The Win32 side of the OS layer against the real system programs (cmd.exe,
// reg.exe) and the fake program.
#include <gtest/gtest.h>

#include <chrono>
#include <expected>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <aclapi.h>
#include <sddl.h>

#include "core/os/private_file_win32.hpp"
#endif

#include "core/os/os.hpp"
#include "core/process.hpp"
#include "core/tool_path.hpp"
#include "core/utf8_path.hpp"
#include "support/test_env.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace parvo {
namespace {

#ifndef PARVO_SHIPPED_PROFILE_PROGRAM
#define PARVO_SHIPPED_PROFILE_PROGRAM ""
#endif

#ifndef _WIN32
#define WINDOWS_ONLY() GTEST_SKIP() << "Win32 behaviour; runs in the windows build"
#else
#define WINDOWS_ONLY() (void)0
#endif

constexpr auto kGenerous = 60s;

os::ChildOutput run_ok(const os::ChildSpec& spec) {
  auto r = os::run_captured(spec, kGenerous);
  EXPECT_TRUE(r.has_value()) << spec.program << ": " << (r ? "" : r.error().message);
  return r.value_or(os::ChildOutput{-1, {}, {}});
}

os::ChildSpec child(std::string program, std::vector<std::string> args = {},
                    std::uint32_t flags = os::kNoWindow) {
  os::ChildSpec spec;
  spec.program = std::move(program);
  spec.args = std::move(args);
  spec.flags = flags;
  return spec;
}

std::string gbk(std::string_view utf8) {
  return os::utf8_to_gbk(utf8);
}

TEST(Win32Encoding, Utf8ToGbk) {
  WINDOWS_ONLY();
  struct Case {
    std::string utf8, gbk;
  } cases[] = {
      {"", ""},
      {"abc 123", "abc 123"},
      {"中文", "\xD6\xD0\xCE\xC4"},
      {"流程结束。", "\xC1\xF7\xB3\xCC\xBD\xE1\xCA\xF8\xA1\xA3"},
      {"a😀b", "a?b"},  // no GBK form
  };
  for (const auto& c : cases) EXPECT_EQ(os::utf8_to_gbk(c.utf8), c.gbk) << c.utf8;
}

TEST(Win32Batch, GbkScriptEchoesChineseThroughRealCmd) {
  WINDOWS_ONLY();
  testing::TestEnv env;
  // The real system folder: the script runs chcp from it.
  env.set("SystemRoot", os::get_env("WINDIR").value_or("C:\\windows"));
  // A folder with a blank and Chinese letters, as a profile may have.
  const fs::path dir = env.temp() / to_path("临时 目录");
  fs::create_directories(dir);
  const fs::path script = dir / "parvo_echo.bat";
  std::ofstream(script, std::ios::binary) << gbk(
      "@echo off\r\nchcp 936>nul || echo chcp failed 1>&2\r\ntitle 测试\r\necho 中文 安装完成\r\n");
  auto spec = child("cmd", {"/C", to_utf8(script)});
  spec.env = {{"PATH", safe_path(os::get_env("PATH").value_or(""))}};
  const auto out = run_ok(spec);
  EXPECT_EQ(out.exit_code, 0) << out.err;
  EXPECT_EQ(out.out, gbk("中文 安装完成") + "\r\n");
}

TEST(Win32Registry, RealRegExeAddQueryDelete) {
  WINDOWS_ONLY();
  testing::TestEnv env;
  const std::string name =
      "PARVO_TEST_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  const std::string key = "HKCU\\Environment";
  auto reg = [&](std::vector<std::string> args) { return run_ok(child("reg", std::move(args))); };
  ASSERT_EQ(
      reg({"add", key, "/v", name, "/t", "REG_SZ", "/d", "C:\\Tools x;D:\\bin", "/f"}).exit_code,
      0);
  const auto listed = reg({"query", key});
  const auto single = reg({"delete", key, "/v", name, "/f"});
  const auto gone = reg({"query", key, "/v", name});

  EXPECT_EQ(listed.exit_code, 0);
  EXPECT_NE(listed.out.find("\r\n    " + name + "    REG_SZ    C:\\Tools x;D:\\bin\r\n"),
            std::string::npos)
      << listed.out;
  EXPECT_EQ(single.exit_code, 0);
  EXPECT_EQ(gone.exit_code, 1) << "a missing value exits 1";
}

TEST(Win32Process, NoWindowChildIsKilledAtTheLimit) {
  WINDOWS_ONLY();
  testing::TestEnv env;
  const fs::path fake = env.install_fake("sleeper", {{"args", Json::array()}, {"sleep_ms", 30000}});
  const auto start = std::chrono::steady_clock::now();
  auto r = os::run_captured(child("sleeper"), 300ms);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), os::RunFailure::timed_out);
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 20s);
  // Killed: the file can be replaced again, no process holds it.
  std::error_code ec;
  EXPECT_TRUE(fs::remove(fake, ec)) << ec.message();
}

TEST(Win32Process, MissingProgramFailsRatherThanTimingOut) {
  WINDOWS_ONLY();
  testing::TestEnv env;
  for (const std::string program : {"no-such-program", "C:\\nowhere\\x.exe"}) {
    auto r = os::run_captured(child(program), 5s);
    ASSERT_FALSE(r.has_value()) << program;
    EXPECT_EQ(r.error(), os::RunFailure::failed) << program;
  }
  EXPECT_FALSE(os::spawn_detached(child("no-such-program", {}, os::kNewConsole)).has_value());
}

TEST(Win32Process, ArgumentsArriveAsGiven) {
  WINDOWS_ONLY();
  testing::TestEnv env;
  const std::vector<std::string> args = {"plain",         "",           "two words",
                                         "quote\"inside", "trailing\\", "back\\\\slashes \\\"q\\\"",
                                         "tab\there",     "中文 参数",  "C:\\Program Files\\x\\",
                                         "%PATH%",        "a&b|c^"};
  env.install_fake("echoargs", {{"args", args}});
  run_ok(child("echoargs", args));
  const auto calls = env.calls("echoargs");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["args"].get<std::vector<std::string>>(), args);
}

TEST(Win32Process, SystemProgramsWinOverCopiesPlantedInAUserPathFolder) {
  WINDOWS_ONLY();
  testing::TestEnv env;
  for (const std::string name : {"cmd", "reg", "powershell"}) {
    SCOPED_TRACE(name);
    const fs::path system =
        name == "powershell" ? env.system32() / "WindowsPowerShell" / "v1.0" : env.system32();
    env.install_fake(name, {{"args", Json::array()}, {"stdout", "system " + name}}, system);
    env.install_fake(name, {{"stdout", "planted " + name}});  // never run
    // The child's PATH as it is, and the tool PATH, which holds the user's folders.
    EXPECT_EQ(run_ok(child(name)).out, "system " + name);
    auto with_tool_path = child(name);
    with_tool_path.env = {{"PATH", tool_path()}};
    EXPECT_EQ(run_ok(with_tool_path).out, "system " + name);
    EXPECT_TRUE(env.calls(name).empty());
  }

  // The same with the real system folder: Wine's own reg.exe answers.
  env.set("SystemRoot", os::get_env("WINDIR").value_or("C:\\windows"));
  env.install_fake("reg", {{"stdout", "planted reg"}});
  const auto out = run_ok(child("reg", {"query", "HKCU\\Environment"}));
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_NE(out.out.find("HKEY_CURRENT_USER"), std::string::npos) << out.out;
  EXPECT_TRUE(env.calls("reg").empty());
}

TEST(Win32Process, EnvironmentChangesAndWorkingFolder) {
  WINDOWS_ONLY();
  testing::TestEnv env;
  const fs::path program = env.install_fake("probe", {{"args", Json::array()}});
  env.set("PARVO_KEEP", "kept");
  env.set("PARVO_DROP", "dropped");
  env.set("Parvo_Mixed", "old");
  const fs::path cwd = env.root() / to_path("工作 目录");
  fs::create_directories(cwd);
  auto spec = child(to_utf8(program));
  spec.env = {{"PARVO_NEW", "新值"},
              {"parvo_drop", std::nullopt},  // names compare without letter case
              {"PARVO_MIXED", "new"},
              {"PARVO_TWICE", "first"},
              {"PARVO_TWICE", "second"}};
  spec.cwd = to_utf8(cwd);
  run_ok(spec);
  const auto calls = env.calls("probe");
  ASSERT_EQ(calls.size(), 1u);
  const auto& seen = calls[0]["env"];
  EXPECT_EQ(seen.value("PARVO_KEEP", ""), "kept");
  EXPECT_EQ(seen.value("PARVO_NEW", ""), "新值");
  EXPECT_FALSE(seen.contains("PARVO_DROP"));
  EXPECT_FALSE(seen.contains("Parvo_Mixed"));
  EXPECT_EQ(seen.value("PARVO_MIXED", ""), "new");
  EXPECT_EQ(seen.value("PARVO_TWICE", ""), "second");
  EXPECT_EQ(seen.value("PATH", ""), to_utf8(env.bin()));
  EXPECT_EQ(to_path(calls[0]["cwd"].get<std::string>()), cwd);
}

TEST(Win32Process, ProgramsInParvosWorkingFolderAreNotPickedUp) {
  WINDOWS_ONLY();
  testing::TestEnv env;
  // Started from a downloads folder in which someone left a program that the
  // command interpreter would find before the one on PATH.
  const fs::path downloads = env.home() / "Downloads";
  fs::create_directories(downloads);
  std::ofstream(downloads / "claude.bat", std::ios::binary) << "@echo planted\r\n";
  std::ofstream(env.bin() / "claude.bat", std::ios::binary) << "@echo 2.1.3\r\n";
  const fs::path was = fs::current_path();
  fs::current_path(downloads);
  auto spec = child("cmd", {"/C", "claude --version"});
  spec.env = {{"PATH", to_utf8(env.bin())}};
  const auto out = run_ok(spec);
  spec.cwd = to_utf8(downloads);  // where the interpreter would look first
  const auto planted = run_ok(spec);
  fs::current_path(was);
  EXPECT_EQ(out.out, "2.1.3\r\n");
  EXPECT_EQ(planted.out, "planted\r\n");
}

TEST(Win32Process, OutputIsDrainedWhileTheChildRuns) {
  WINDOWS_ONLY();
  testing::TestEnv env;
  // Far more than a pipe holds: a child that is not drained would block.
  const std::string line(1000, 'x');
  env.install_fake("chatty", {{"args", Json::array()},
                              {"stdout", line},
                              {"repeat", 2000},
                              {"stderr", "错误"},
                              {"exit", 7}});
  auto r = os::run_captured(child("chatty"), 30s);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->exit_code, 7);
  EXPECT_EQ(r->out.size(), line.size() * 2000);
  EXPECT_EQ(r->err, "错误");
}

TEST(Win32Process, GrandchildHoldingThePipeDoesNotHoldTheCaller) {
  WINDOWS_ONLY();
  testing::TestEnv env;
  // cmd is killed at the limit; the program it started keeps the output
  // pipe open long after that.
  env.install_fake("lingers", {{"args", Json::array()}, {"sleep_ms", 8000}});
  auto spec = child("cmd", {"/C", "lingers"});
  const auto start = std::chrono::steady_clock::now();
  auto r = os::run_captured(spec, 300ms);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), os::RunFailure::timed_out);
  EXPECT_LT(took, 6s) << "the caller waited for the grandchild";
}

TEST(Win32Process, SpawnDetachedStartsAndReturns) {
  WINDOWS_ONLY();
  for (const std::uint32_t flags : {os::kNoWindow, os::kNewConsole}) {
    testing::TestEnv env;
    env.install_fake("bg", {{"args", {"a b", "中文"}}});
    auto pid = os::spawn_detached(child("bg", {"a b", "中文"}, flags));
    ASSERT_TRUE(pid.has_value()) << pid.error();
    EXPECT_GT(*pid, 0u);
    const auto until = std::chrono::steady_clock::now() + kGenerous;
    while (env.calls("bg").empty() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(env.calls("bg").size(), 1u) << flags;
    EXPECT_EQ(env.calls("bg")[0]["args"], Json::array({"a b", "中文"})) << flags;
  }
}

TEST(Win32Files, ShippedProgramTakesTheKnownFolderWhateverTheEnvironment) {
  WINDOWS_ONLY();
  testing::TestEnv env;
  // What test runs once set to steer the profile: the shipped lookup obeys
  // none of it.
  env.set("PARVO_TEST_PROFILE", "1");
  const auto out = run_ok(child(PARVO_SHIPPED_PROFILE_PROGRAM));
  ASSERT_EQ(out.exit_code, 0);
  EXPECT_NE(to_path(out.out), env.home());
  EXPECT_TRUE(fs::is_directory(to_path(out.out))) << out.out;
  // The test programs' own lookup follows USERPROFILE.
  EXPECT_EQ(os::profile_dir(), std::optional<fs::path>(env.home()));
}

TEST(Win32Files, ChineseProfileFolderReadAndWritten) {
  WINDOWS_ONLY();
  testing::TestEnv env;
  const fs::path home = env.root() / to_path("用户 张三");
  fs::create_directories(home / ".claude");
  env.set("USERPROFILE", to_utf8(home));
  const auto profile = home_dir();
  ASSERT_TRUE(profile.has_value());
  EXPECT_EQ(*profile, home);
  const fs::path file = *profile / ".claude" / "settings.json";
  std::ofstream(file, std::ios::binary) << "{\"model\":\"模型\"}";
  EXPECT_EQ(read_text_file(file), std::optional<std::string>("{\"model\":\"模型\"}"));

  const fs::path fresh = *profile / ".claude" / to_path("新.tmp");
  std::ofstream(fresh, std::ios::binary) << "new";
  ASSERT_TRUE(os::replace_file(fresh, file).has_value());
  EXPECT_EQ(testing::read_bytes(file), "new");
  EXPECT_FALSE(fs::exists(fresh));

  // A target that does not exist yet is moved into place.
  const fs::path other = *profile / to_path("另一个.json");
  std::ofstream(fresh, std::ios::binary) << "moved";
  ASSERT_TRUE(os::replace_file(fresh, other).has_value());
  EXPECT_EQ(testing::read_bytes(other), "moved");

  auto missing = os::replace_file(*profile / "absent", other);
  ASSERT_FALSE(missing.has_value());
  EXPECT_FALSE(missing.error().empty());
}

#ifdef _WIN32
TEST(Win32Files, ReplaceIfUnchangedKeepsWhatReplaceFileKeeps) {
  testing::TestEnv env;
  const fs::path target = env.write(".claude.json", "old");
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_HIDDEN);
  auto replaced = os::replace_file_if_unchanged(env.write("new.json", "new"), target, "old");
  ASSERT_TRUE(replaced.has_value()) << replaced.error();
  EXPECT_TRUE(*replaced);
  EXPECT_EQ(testing::read_bytes(target), "new");
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data));
  EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN);

  // A read-only file is refused and stays, as ReplaceFileW leaves it.
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
  const fs::path source = env.write("newer.json", "newer");
  EXPECT_FALSE(os::replace_file_if_unchanged(source, target, "new").has_value());
  EXPECT_EQ(testing::read_bytes(target), "new");
  EXPECT_TRUE(fs::exists(source));
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}
#endif

TEST(Win32Env, WideValuesRoundTrip) {
  WINDOWS_ONLY();
  testing::TestEnv env;
  os::set_env("PARVO_WIDE", "值 ü 😀");
  EXPECT_EQ(os::get_env("PARVO_WIDE"), std::optional<std::string>("值 ü 😀"));
  EXPECT_EQ(os::get_env("parvo_wide"), std::optional<std::string>("值 ü 😀"));
  bool listed = false;
  for (const auto& [name, value] : os::environment()) {
    EXPECT_FALSE(name.empty());
    listed = listed || (name == "PARVO_WIDE" && value == "值 ü 😀");
  }
  EXPECT_TRUE(listed);
  os::set_env("PARVO_EMPTY", "");
  EXPECT_EQ(os::get_env("PARVO_EMPTY"), std::optional<std::string>(""));
  os::unset_env("PARVO_WIDE");
  os::unset_env("PARVO_EMPTY");
  EXPECT_EQ(os::get_env("PARVO_WIDE"), std::nullopt);
  EXPECT_EQ(os::get_env("PARVO_EMPTY"), std::nullopt);
}

TEST(Win32Env, TempFolderFollowsTemp) {
  WINDOWS_ONLY();
  testing::TestEnv env;
  const fs::path temp = env.root() / to_path("临时");
  fs::create_directories(temp);
  env.set("TMP", to_utf8(temp));
  EXPECT_EQ(os::temp_dir(), temp);
}

TEST(Win32Net, ClosedLocalPortIsRefused) {
  WINDOWS_ONLY();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(os::tcp_connect("127.0.0.1", 1, 5s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  EXPECT_FALSE(os::tcp_connect("no-such-host.invalid", 80, 2s));
}

#ifdef _WIN32
std::string narrow(const wchar_t* wide) {
  std::string out;
  for (; wide && *wide; ++wide) out += static_cast<char>(*wide);  // SDDL is ASCII
  return out;
}

std::string sid_text(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return {};
  std::string out = narrow(text);
  LocalFree(text);
  return out;
}

std::string dacl_text(PSECURITY_DESCRIPTOR sd) {
  wchar_t* text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
          sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    return {};
  }
  std::string out = narrow(text);
  LocalFree(text);
  return out;
}
#endif

// Wine 8 keeps no descriptor of a file (wineserver makes one up from the
// Unix mode bits at every read: SYSTEM, the owner, Everyone), so the rights
// are checked as they are built, too, before they are applied.
TEST(Win32PrivateFile, BuiltFileRightsAreTheUsersAloneAndInheritNothing) {
  WINDOWS_ONLY();
#ifdef _WIN32
  auto sid = os::win32::user_sid();
  ASSERT_TRUE(sid);
  // The SID is the one the system names this process's user by.
  wchar_t name[256], domain[256], user[256];
  DWORD name_size = 256, domain_size = 256, user_size = 256;
  SID_NAME_USE use;
  ASSERT_TRUE(
      LookupAccountSidW(nullptr, sid->data(), name, &name_size, domain, &domain_size, &use));
  ASSERT_TRUE(GetUserNameW(user, &user_size));
  EXPECT_EQ(std::wstring(name), std::wstring(user));

  auto rights = os::win32::PrivateRights::for_user(*sid);
  ASSERT_TRUE(rights);
  ASSERT_TRUE(IsValidSecurityDescriptor(rights->descriptor()));
  // P: protected from inheritance; one entry, not inherited (no ID flag),
  // full file access for the user.
  EXPECT_EQ(dacl_text(rights->descriptor()), "D:P(A;;FA;;;" + sid_text(sid->data()) + ")");
  EXPECT_TRUE(os::win32::grants_only(rights->descriptor(), sid->data()));
#endif
}

// The Windows Installer service runs as SYSTEM and must read a package
// downloaded into the folder; it may not change anything there.
TEST(Win32PrivateFile, BuiltFolderRightsLetSystemReadAndPassOnToWhatIsInside) {
  WINDOWS_ONLY();
#ifdef _WIN32
  auto sid = os::win32::user_sid();
  ASSERT_TRUE(sid);
  auto folder = os::win32::PrivateRights::for_folder(*sid);
  ASSERT_TRUE(folder);
  ASSERT_TRUE(IsValidSecurityDescriptor(folder->descriptor()));
  // OICI: each entry passes on to the files and folders made inside;
  // 0x1200a9: FILE_GENERIC_READ | FILE_GENERIC_EXECUTE.
  EXPECT_EQ(dacl_text(folder->descriptor()),
            "D:P(A;OICI;FA;;;" + sid_text(sid->data()) + ")(A;OICI;0x1200a9;;;SY)");
  EXPECT_TRUE(os::win32::grants_only(folder->descriptor(), sid->data()));
#endif
}

// What a file's rights, read back from the file, let anyone but the user
// (and SYSTEM, when `but_system`) do; nothing when they cannot be read.
#ifdef _WIN32
std::optional<ACCESS_MASK> others_may(const fs::path& file, PSID user, bool but_system) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  PACL dacl = nullptr;
  if (GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  ACCESS_MASK others = dacl ? 0 : GENERIC_ALL;  // a null list lets everyone in
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    if (static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    PSID who = &allowed->SidStart;
    if (EqualSid(who, user) || (but_system && IsWellKnownSid(who, WinLocalSystemSid))) continue;
    others |= allowed->Mask;
  }
  LocalFree(sd);
  return others;
}
#endif

// The rights append_private_file applies, read back from the file by the
// system's own reader: no entry may let anyone else in. Wine 8 keeps no list:
// it answers one made up from the Unix mode bits, where SYSTEM may do all
// and Everyone may read whatever was set. What it keeps is whether others
// may write, so there the check is that no one else may change the file.
TEST(Win32PrivateFile, AppendedFilesOpenToNoOneElseOldOrNew) {
  WINDOWS_ONLY();
#ifdef _WIN32
  testing::TestEnv env;
  auto sid = os::win32::user_sid();
  ASSERT_TRUE(sid);
  const bool wine = !testing::file_rights_are_kept();
  constexpr ACCESS_MASK change = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                 FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER |
                                 GENERIC_WRITE | GENERIC_ALL;
  const ACCESS_MASK denied = wine ? change : ~ACCESS_MASK{0};
  // The old file starts open to everyone (a null list), as the reader sees.
  const fs::path old = env.write("old.txt", "kept\n");
  ASSERT_EQ(SetNamedSecurityInfoW(const_cast<wchar_t*>(old.c_str()), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_NE(others_may(old, sid->data(), wine).value_or(0) & change, 0u);
  const fs::path fresh = env.home() / "fresh.txt";
  for (const auto& file : {fresh, old}) {
    ASSERT_TRUE(os::append_private_file(file, "x\n").has_value());
    const auto others = others_may(file, sid->data(), wine);
    ASSERT_TRUE(others) << file.string() << ": unreadable";
    EXPECT_EQ(*others & denied, 0u) << file.string() << ": others may 0x" << std::hex << *others;
  }
#endif
}

// The entries of a file's or folder's list as read back from it: who (as
// SID text), what they may do, and the entry's flags; nothing when the list
// cannot be read or is missing.
#ifdef _WIN32
struct Entry {
  std::string who;
  ACCESS_MASK mask;
  BYTE flags;
  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << e.who << " 0x" << std::hex << e.mask << " flags 0x" << int{e.flags} << std::dec;
}

struct ReadBack {
  bool protected_list = false;
  std::vector<Entry> entries;
};

std::optional<ReadBack> read_back(const fs::path& path) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  PACL dacl = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::optional<ReadBack> out;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (dacl && GetSecurityDescriptorControl(sd, &control, &revision)) {
    out.emplace();
    out->protected_list = (control & SE_DACL_PROTECTED) != 0;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* ace = nullptr;
      if (!GetAce(dacl, i, &ace)) continue;
      const auto* header = static_cast<ACE_HEADER*>(ace);
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      const std::string who = header->AceType == ACCESS_ALLOWED_ACE_TYPE
                                  ? sid_text(&allowed->SidStart)
                                  : "type " + std::to_string(header->AceType);
      out->entries.push_back({who, allowed->Mask, header->AceFlags});
    }
  }
  LocalFree(sd);
  return out;
}
#endif

// make_private_folder's rights as the system keeps them: on the folder, and
// passed on to a file made inside it the ordinary way. Wine keeps no list
// (see above); there only what it keeps is checked: no one but the user and
// SYSTEM may change either.
TEST(Win32PrivateFile, PrivateFolderKeepsItsRightsAndPassesThemOn) {
  WINDOWS_ONLY();
#ifdef _WIN32
  testing::TestEnv env;
  auto sid = os::win32::user_sid();
  ASSERT_TRUE(sid);
  const fs::path folder = env.local_app_data() / "downloads";
  ASSERT_TRUE(os::make_private_folder(folder).has_value());
  const fs::path inside = folder / "setup.msi";
  std::ofstream(inside, std::ios::binary) << "package";
  ASSERT_TRUE(fs::is_regular_file(inside));

  if (!testing::file_rights_are_kept()) {
    constexpr ACCESS_MASK change = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                   FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER |
                                   FILE_DELETE_CHILD | GENERIC_WRITE | GENERIC_ALL;
    for (const auto& path : {folder, inside}) {
      const auto others = others_may(path, sid->data(), true);
      ASSERT_TRUE(others) << path.string() << ": unreadable";
      EXPECT_EQ(*others & change, 0u) << path.string() << ": others may 0x" << std::hex << *others;
    }
    return;
  }
  const std::string me = sid_text(sid->data());
  constexpr ACCESS_MASK read = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
  constexpr BYTE passed_on = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
  const auto own = read_back(folder);
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->protected_list);
  EXPECT_EQ(own->entries,
            (std::vector<Entry>{{me, FILE_ALL_ACCESS, passed_on}, {"S-1-5-18", read, passed_on}}));
  EXPECT_EQ(os::is_private_file(folder), (std::expected<bool, std::string>(true)));

  const auto file = read_back(inside);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->entries, (std::vector<Entry>{{me, FILE_ALL_ACCESS, INHERITED_ACE},
                                               {"S-1-5-18", read, INHERITED_ACE}}));
#endif
}

TEST(Win32PrivateFile, OnlyAProtectedListOfTheUserAndSystemReadingCountsAsPrivate) {
  WINDOWS_ONLY();
#ifdef _WIN32
  auto sid = os::win32::user_sid();
  ASSERT_TRUE(sid);
  const std::string me = sid_text(sid->data());
  struct Case {
    std::string sddl;
    bool private_file;
  };
  const Case cases[] = {
      {"D:P(A;;FA;;;" + me + ")", true},
      {"D:P(A;;FR;;;" + me + ")(A;;FW;;;" + me + ")", true},
      {"D:P(A;OICI;FA;;;" + me + ")(A;OICI;0x1200a9;;;SY)", true},  // the downloads folder
      {"D:P(A;;FA;;;" + me + ")(A;;FR;;;SY)", true},
      {"D:P(A;;FA;;;" + me + ")(A;;GRGX;;;SY)", true},
      {"D:(A;OICI;FA;;;" + me + ")(A;OICI;0x1200a9;;;SY)", false},  // open to inherited entries
      {"D:P(A;;FA;;;" + me + ")(A;;FA;;;SY)", false},               // SYSTEM may do all
      {"D:P(A;;FA;;;" + me + ")(A;;0x1200ab;;;SY)", false},         // ... write data
      {"D:P(A;;FA;;;" + me + ")(A;;0x1200ad;;;SY)", false},         // ... append data
      {"D:P(A;;FA;;;" + me + ")(A;;0x1200e9;;;SY)", false},         // ... delete what is inside
      {"D:P(A;;FA;;;" + me + ")(A;;0x1300a9;;;SY)", false},         // ... delete
      {"D:P(A;;FA;;;" + me + ")(A;;0x1600a9;;;SY)", false},         // ... change the rights
      {"D:P(A;;FA;;;" + me + ")(A;;0x1a00a9;;;SY)", false},         // ... take it over
      {"D:P(A;;FA;;;" + me + ")(A;;GRGW;;;SY)", false},             // ... write, generically
      {"D:P(A;;FA;;;" + me + ")(A;;GA;;;SY)", false},
      {"D:P(A;;FA;;;" + me + ")(A;;0x1200a9;;;SY)(A;;FR;;;WD)", false},  // Everyone may read
      {"D:P(A;;FA;;;" + me + ")(A;;0x1200a9;;;NS)", false},              // another service account
      {"D:(A;;FA;;;" + me + ")", false},                                // open to inherited entries
      {"D:P(A;;FA;;;" + me + ")(A;;FR;;;WD)", false},                   // Everyone may read
      {"D:P(A;;FA;;;" + me + ")(A;;FA;;;BU)", false},                   // so may the local users
      {"D:(A;;FA;;;SY)(A;;FA;;;" + me + ")(A;;0x1200a9;;;WD)", false},  // as Wine shows
      {"D:P(A;;FA;;;S-1-5-21-1-2-3-1001)", false},                      // another user
      {"O:" + me, false},                                               // no list at all
  };
  for (const auto& c : cases) {
    std::wstring wide(c.sddl.begin(), c.sddl.end());
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(wide.c_str(), SDDL_REVISION_1,
                                                                     &sd, nullptr))
        << c.sddl;
    EXPECT_EQ(os::win32::grants_only(sd, sid->data()), c.private_file) << c.sddl;
    LocalFree(sd);
  }
  // A null list lets everyone in (Wine's SDDL reader makes an empty one).
  SECURITY_DESCRIPTOR open{};
  ASSERT_TRUE(InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
  ASSERT_TRUE(SetSecurityDescriptorControl(&open, SE_DACL_PROTECTED, SE_DACL_PROTECTED));
  EXPECT_FALSE(os::win32::grants_only(&open, sid->data()));
#endif
}

}  // namespace
}  // namespace parvo
