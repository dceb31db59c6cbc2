#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "config/env/env_file.hpp"
#include "config/json/json_file.hpp"
#include "config/text/text_file.hpp"
#include "config/yaml/yaml_file.hpp"
#include "core/os/os.hpp"
#include "core/utf8_path.hpp"
#include "support/test_env.hpp"

namespace fs = std::filesystem;

namespace parvo {
namespace {

using testing::read_bytes;
using testing::TestEnv;

TEST(MergeJson, ObjectsMergeOtherValuesReplace) {
  Json target = Json::parse(R"({"env":{"A":"1"},"list":[1,2],"s":"x","n":1})");
  merge_json(target, Json::parse(R"({"env":{"B":"2"},"s":{"k":true},"list":[3],"z":null})"));
  EXPECT_EQ(target,
            Json::parse(R"({"env":{"A":"1","B":"2"},"list":[3],"s":{"k":true},"n":1,"z":null})"));
}

TEST(JsonFile, MergeWritesSortedTwoSpaceUtf8WithoutFinalNewline) {
  TestEnv env;
  const auto file = env.write("a/b.json", R"({"zeta":[1,{"y":2,"x":1}],"env":{"OLD":"旧"}})");
  ASSERT_TRUE(merge_json_file(file, {{"env", {{"NEW", "新"}}}, {"empty", Json::object()}}));
  EXPECT_EQ(read_bytes(file),
            "{\n"
            "  \"empty\": {},\n"
            "  \"env\": {\n"
            "    \"NEW\": \"新\",\n"
            "    \"OLD\": \"旧\"\n"
            "  },\n"
            "  \"zeta\": [\n"
            "    1,\n"
            "    {\n"
            "      \"x\": 1,\n"
            "      \"y\": 2\n"
            "    }\n"
            "  ]\n"
            "}");
}

TEST(JsonFile, MissingFileAndParentsAreCreated) {
  TestEnv env;
  const auto file = env.home() / "deep" / "er" / "c.json";
  ASSERT_TRUE(merge_json_file(file, {{"k", "v"}}));
  EXPECT_EQ(read_bytes(file), "{\n  \"k\": \"v\"\n}");
}

TEST(JsonFile, BadFilesAreReportedAndLeftAlone) {
  TestEnv env;
  const struct {
    const char* bytes;
    bool blank_ok;  // the merge readers take a blank file as an empty object
    const char* prefix;
  } cases[] = {
      {"[1, 2]", false, "JSON 必须是对象: "},
      {"\"text\"", false, "JSON 必须是对象: "},
      {"{\"a\": 1,}", false, "解析 JSON 失败 ("},
      {"{\"a\": 1} // note", false, "解析 JSON 失败 ("},
      {"\xEF\xBB\xBF{\"a\": 1}", false, "解析 JSON 失败 ("},
      {"{\"a\": \"\xFF\xFE\"}", false, "读取文件失败 ("},
      {"", true, "解析 JSON 失败 ("},
      {" \n\t", true, "解析 JSON 失败 ("},
  };
  for (const auto& c : cases) {
    const auto file = env.write("bad.json", c.bytes);
    const std::string shown = to_utf8(file);
    auto merged = merge_json_file(file, {{"k", "v"}});
    if (c.blank_ok) {
      EXPECT_TRUE(merged) << c.bytes;
      EXPECT_EQ(read_bytes(file), "{\n  \"k\": \"v\"\n}");
    } else {
      ASSERT_FALSE(merged) << c.bytes;
      EXPECT_TRUE(merged.error().starts_with(c.prefix)) << merged.error();
      EXPECT_NE(merged.error().find(shown), std::string::npos) << merged.error();
      EXPECT_EQ(read_bytes(file), c.bytes);
    }
    env.write("bad.json", c.bytes);
    auto strict = read_json_file(file);
    ASSERT_FALSE(strict) << c.bytes;
    EXPECT_TRUE(strict.error().starts_with(c.prefix)) << strict.error();
  }
  const auto arr = env.write("arr.json", "[1]");
  EXPECT_EQ(read_json_object(arr).error(), "JSON 必须是对象: " + to_utf8(arr));
}

TEST(TextFile, InterruptedReplaceLeavesTheOldFileWhole) {
  TestEnv env;
  const auto file = env.write("keep/settings.json", "{\n  \"old\": true\n}");
  auto previous = set_replace_step_for_tests(
      [](const fs::path&, const fs::path&,
         const std::optional<std::string>*) -> std::expected<bool, std::string> {
        return std::unexpected(std::string("断电"));
      });
  auto written = merge_json_file(file, {{"new", true}});
  set_replace_step_for_tests(previous);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "写入失败: 无法写入文件 " + to_utf8(file) + ": 断电");
  EXPECT_EQ(read_bytes(file), "{\n  \"old\": true\n}");
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(file.parent_path())) left.push_back(e.path());
  EXPECT_EQ(left, std::vector<fs::path>{file});  // no temporary file stays behind
}

#ifndef _WIN32
TEST(TextFile, FollowsLinksAndKeepsPermissions) {
  TestEnv env;
  const auto real = env.write("dotfiles/env", "A=1\n");
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  const auto link = env.home() / ".gemini" / ".env";
  fs::create_directories(link.parent_path());
  fs::create_symlink(real, link);
  ASSERT_TRUE(upsert_env_file(link, {{"B", "2"}}));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_bytes(real), "A=1\nB=2\n");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // A hard link is no link to follow: the path gets the new file, the
  // file's other name keeps the old text.
  const auto other_name = env.home() / "dotfiles" / "env-too";
  fs::create_hard_link(real, other_name);
  ASSERT_TRUE(upsert_env_file(real, {{"C", "3"}}));
  EXPECT_EQ(read_bytes(real), "A=1\nB=2\nC=3\n");
  EXPECT_EQ(read_bytes(other_name), "A=1\nB=2\n");
  EXPECT_EQ(fs::hard_link_count(real), 1u);
}
#endif

#ifndef _WIN32
// Every file Parvo writes may hold a key: what it stages and what it creates
// is its owner's alone, while a file the user had keeps the user's rights.
TEST(TextFile, StagedAndNewFilesAreTheOwnersAlone) {
  TestEnv env;
  constexpr auto kOwner = fs::perms::owner_read | fs::perms::owner_write;
  const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  const auto existing = env.write(".codex/auth.json", "{}");
  fs::permissions(existing, kOwner | fs::perms::group_read | fs::perms::others_read);
  const auto fresh = env.home() / ".codex" / "config.toml";
  std::vector<fs::perms> staged;  // the first file's staged file, seen while the second is made
  auto keep = [](std::string text) {
    return [text](const std::optional<std::string>&) -> Result<std::string> { return text; };
  };
  ASSERT_TRUE(rewrite_text_files({
      {existing, keep("{\"k\": 1}")},
      {fresh,
       [&](const std::optional<std::string>&) -> Result<std::string> {
         for (const auto& e : fs::directory_iterator(existing.parent_path())) {
           if (to_utf8(e.path()).ends_with(".parvo-tmp")) staged.push_back(mode(e.path()));
         }
         return std::string("k = 1\n");
       }},
  }));
  EXPECT_EQ(staged, std::vector<fs::perms>{kOwner});
  EXPECT_EQ(mode(fresh), kOwner);
  EXPECT_EQ(mode(existing), kOwner);  // it holds a key now: others lose their rights
  EXPECT_EQ(read_bytes(existing), "{\"k\": 1}");
  // The owner keeps what rights it had.
  const auto script = env.write("bin/tool.env", "A=1\n");
  fs::permissions(script, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read);
  ASSERT_TRUE(upsert_env_file(script, {{"B", "2"}}));
  EXPECT_EQ(mode(script), fs::perms::owner_all);
}
#endif

// The pid of a process that has ended.
std::uint32_t ended_process(TestEnv& env) {
  const auto fake = env.install_fake("quick", {{"args", Json::array()}});
  auto pid = os::spawn_detached({to_utf8(fake), {}, {}, {}, os::kNoWindow});
  EXPECT_TRUE(pid) << pid.error();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (pid && os::process_running(*pid) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(pid && os::process_running(*pid));
  return pid.value_or(0);
}

// A write killed before its replace leaves its temporary file, holding the
// key; the next write of that file removes it once its process has ended or
// it is old. One of a Parvo still running may be in use, and stays.
TEST(TextFile, AbandonedTemporaryFilesOfTheTargetAreRemoved) {
  TestEnv env;
  const auto file = env.write(".claude/settings.json", "{}");
  const fs::path folder = file.parent_path();
  const std::string own = std::to_string(os::current_process_id());
  const std::string ended = std::to_string(ended_process(env));
  const std::vector<std::string> kept = {"settings.json.bak",
                                         "other.json." + ended + "-12-3.parvo-tmp",
                                         "settings.json.x-3.parvo-tmp",
                                         "settings.json.parvo-tmp",
                                         "settings.json." + own + "-12-3.parvo-tmp",
                                         "settings.json.1468011483872-0.parvo-tmp"};
  const std::vector<std::string> removed = {"settings.json." + ended + "-1468011483872-0.parvo-tmp",
                                            "settings.json." + own + "-1-1.parvo-tmp",
                                            "settings.json.1468011483872-1.parvo-tmp"};
  for (const auto& name : kept) env.write(".claude/" + name, "x");
  for (const auto& name : removed) env.write(".claude/" + name, "{\"key\": \"sk-old\"}");
  // Old enough whoever made them.
  for (const auto& name : {removed[1], removed[2]}) {
    fs::last_write_time(folder / name, fs::file_time_type::clock::now() - std::chrono::minutes(11));
  }
  ASSERT_TRUE(merge_json_file(file, {{"new", true}}));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder)) left.push_back(to_utf8(e.path().filename()));
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = kept;
  expected.push_back("settings.json");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
}

// A file the user made read-only is refused by every writer, on every
// system, with the file's name; one that holds what would be written is fine.
TEST(TextFile, ReadOnlyFileIsRefusedNamingIt) {
  TestEnv env;
  const auto file = env.write("ro/.env", "A=1\n");
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string refused = "写入失败: 无法写入文件 " + to_utf8(file) + ": 文件为只读";
  EXPECT_EQ(upsert_env_file(file, {{"A", "2"}}).error(), refused);
  EXPECT_EQ(write_text_file(file, "B=1\n").error(), refused);
  EXPECT_TRUE(upsert_env_file(file, {{"A", "1"}}));
  EXPECT_TRUE(write_text_file(file, "A=1\n"));
  EXPECT_EQ(read_bytes(file), "A=1\n");
  const auto json = env.write("ro/c.json", "{}");
  fs::permissions(json, fs::perms::owner_read);
  EXPECT_EQ(merge_json_file(json, {{"k", 1}}).error(),
            "写入失败: 无法写入文件 " + to_utf8(json) + ": 文件为只读");
  EXPECT_EQ(read_bytes(json), "{}");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(file.parent_path())) {
    left.push_back(to_utf8(e.path().filename()));
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".env", "c.json"}));
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
  fs::permissions(json, fs::perms::owner_write, fs::perm_options::add);
}

TEST(TextFile, ParentThatIsAFileCannotBeCreated) {
  TestEnv env;
  env.write("blocker", "x");
  auto written = write_text_file(env.home() / "blocker" / "f.txt", "y");
  ASSERT_FALSE(written);
  EXPECT_TRUE(
      written.error().starts_with("创建目录失败: " + to_utf8(env.home() / "blocker") + ": "))
      << written.error();
  EXPECT_EQ(ensure_parent_dir("plain").error(), "无效路径");
}

TEST(EnvFile, UpsertCases) {
  TestEnv env;
  const struct {
    const char* before;  // nullptr: no file
    EnvPairs pairs;
    const char* after;
  } cases[] = {
      {nullptr, {{"A", "1"}, {"B", "x=y"}}, "A=1\nB=x=y\n"},
      // A name set twice keeps one line, where the last stood: the tools'
      // readers take the last one.
      {"OTHER=1\r\n  KEY=old\r\nKEY=older\r\nZ=1\r\n", {{"KEY", "new"}}, "OTHER=1\nKEY=new\nZ=1\n"},
      {"export KEY=1\nKEY =2\nkey=3", {{"KEY", "v"}}, "KEY=v\nkey=3\n"},
      {"KEY=\"a\"\n\texport  KEY = 'b'\nX=1\nKEY: c\nY=2\n", {{"KEY", "v"}}, "X=1\nKEY=v\nY=2\n"},
      // A quoted value runs on to its closing quote, and goes with its name.
      {"A=1\nKEY=\"old\nstill \\\" old\"\nB=2\n", {{"KEY", "v"}}, "A=1\nKEY=v\nB=2\n"},
      {"KEY=\"old\nB=2\n", {{"KEY", "v"}}, "KEY=v\nB=2\n"},  // never closed: one line
      // Lines that only mention the name are no settings of it.
      {"NOTE=\"see\nKEY=inside\"\n# KEY=off\nexportKEY=1\nKEY:x\n",
       {{"KEY", "v"}},
       "NOTE=\"see\nKEY=inside\"\n# KEY=off\nexportKEY=1\nKEY:x\nKEY=v\n"},
      {"A=old\nB=old\nA=older\nB=older\n", {{"A", "1"}, {"B", "2"}}, "A=1\nB=2\n"},
      {"# c\n\nX=1\nGEMINI_API_KEY=old\nZ=2",
       {{"GEMINI_API_KEY", "k"}, {"GOOGLE_GEMINI_BASE_URL", "u"}},
       "# c\n\nX=1\nGEMINI_API_KEY=k\nZ=2\nGOOGLE_GEMINI_BASE_URL=u\n"},
      {"A=1\r", {{"B", "2"}}, "A=1\r\nB=2\n"},  // a last line keeps its carriage return
      // A lone carriage return ends a line for the readers; no other line
      // goes with the one replaced.
      {"KEY=old\rB=2\rC=3\r", {{"KEY", "v"}}, "KEY=v\nB=2\nC=3\r\n"},
      {"A=1\rKEY=old\rKEY=older\rB=2", {{"KEY", "v"}}, "A=1\nKEY=v\nB=2\n"},
      {"A=\"x\rKEY=inside\"\r", {{"KEY", "v"}}, "A=\"x\nKEY=inside\"\r\nKEY=v\n"},
      // A byte-order mark before the first name is a blank to them.
      {"\xEF\xBB\xBFKEY=old\nB=2\n", {{"KEY", "v"}}, "KEY=v\nB=2\n"},
      {"\xEF\xBB\xBF"
       "B=2\n",
       {{"KEY", "v"}},
       "\xEF\xBB\xBF"
       "B=2\nKEY=v\n"},
      {"KEYS=1\n", {{"KEY", "2"}}, "KEYS=1\nKEY=2\n"},
      {"", {{"A", ""}}, "A=\n"},
  };
  for (const auto& c : cases) {
    const auto file = env.home() / "x" / ".env";
    fs::remove(file);
    if (c.before) env.write("x/.env", c.before);
    ASSERT_TRUE(upsert_env_file(file, c.pairs)) << (c.before ? c.before : "<none>");
    EXPECT_EQ(read_bytes(file), c.after) << (c.before ? c.before : "<none>");
  }
}

TEST(EnvFile, NonUtf8FileIsNotOverwritten) {
  TestEnv env;
  const auto file = env.write(".env", "NAME=\xB2\xE2\xCA\xD4\n");
  auto done = upsert_env_file(file, {{"NAME", "v"}});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "读取文件失败 (" + to_utf8(file) + "): 不是 UTF-8 文本");
  EXPECT_EQ(read_bytes(file), "NAME=\xB2\xE2\xCA\xD4\n");
}

std::string yaml_after(const std::string& before,
                       const std::vector<std::pair<std::string, std::string>>& sets) {
  TestEnv env;
  const auto file = env.write("c.yml", before);
  auto mapping = read_yaml_mapping(file);
  EXPECT_TRUE(mapping) << mapping.error();
  if (!mapping) return "";
  for (const auto& [k, v] : sets) set_yaml_string(*mapping, k, v);
  auto text = yaml_text(*mapping);
  EXPECT_TRUE(text) << text.error();
  return text.value_or("");
}

TEST(YamlFile, KeepsOrderValuesAndStringness) {
  const struct {
    std::string before;
    std::vector<std::pair<std::string, std::string>> sets;
    std::string after;
  } cases[] = {
      {"a: 1\nmodel: old\nc: true\n",
       {{"model", "new"}, {"d", "x"}},
       "a: 1\nmodel: new\nc: true\nd: x\n"},
      {"", {{"k", "v"}}, "k: v\n"},
      {"# only a comment\n", {{"k", "v"}}, "k: v\n"},
      {"version: \"1.0\"\nflag: 'yes'\nnum: 1.0\nname: \"plain\"\n",
       {},
       "version: \"1.0\"\nflag: \"yes\"\nnum: 1.0\nname: plain\n"},
      {"list:\n  - a\n  - 2\nmap:\n  inner: \"007\"\n",
       {},
       "list:\n  - a\n  - 2\nmap:\n  inner: \"007\"\n"},
      {"",
       {{"key", "12345"}, {"b", "true"}, {"c", "~"}, {"d", "a: b"}},
       "key: \"12345\"\nb: \"true\"\nc: \"~\"\nd: \"a: b\"\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(yaml_after(c.before, c.sets), c.after) << c.before;
}

// Where the keys are plain scalars of the top-level block mapping only their
// lines change; elsewhere the mapping is written anew, its opening comments
// kept.
TEST(YamlFile, OwnedKeysAreSetLineByLine) {
  const std::vector<std::pair<std::string, std::string>> values = {
      {"model", "openai/m"}, {"openai-api-key", "sk-new"}, {"openai-api-base", "https://b/v1"}};
  const std::string all_new =
      "model: openai/m\nopenai-api-key: sk-new\nopenai-api-base: https://b/v1\n";
  const std::string appended = "openai-api-key: sk-new\nopenai-api-base: https://b/v1\n";
  const std::string appended_cr = "openai-api-key: sk-new\ropenai-api-base: https://b/v1\r";
  const struct {
    std::optional<std::string> before;
    std::string after;
  } cases[] = {
      {std::nullopt, all_new},
      {"", all_new},
      {"# only\n\n# comments", "# only\n\n# comments\n" + all_new},
      // In place, whatever the value's form; a comment after it stays.
      {"# head\nmodel: old   # mine\n\nopenai-api-key: 'sk-''old'''  # k\n"
       "openai-api-base: \"https://a/v1\"\nz: 1 # z\n",
       "# head\nmodel: openai/m   # mine\n\nopenai-api-key: sk-new  # k\n"
       "openai-api-base: https://b/v1\nz: 1 # z\n"},
      {"model:\nopenai-api-key:   # none yet\nopenai-api-base: ~\n",
       "model: openai/m\nopenai-api-key: sk-new   # none yet\nopenai-api-base: https://b/v1\n"},
      {"'model' : x\r\n\"openai-api-key\": y\r\nother: 1",
       "'model' : openai/m\r\n\"openai-api-key\": sk-new\r\nother: 1\r\n"
       "openai-api-base: https://b/v1\r\n"},
      {"model: x\r# lone CR ends\rother: 1\r",
       "model: openai/m\r# lone CR ends\rother: 1\ropenai-api-key: sk-new\r"
       "openai-api-base: https://b/v1\r"},
      {"\xEF\xBB\xBFmodel: x\n",
       "\xEF\xBB\xBFmodel: openai/m\nopenai-api-key: sk-new\nopenai-api-base: https://b/v1\n"},
      // Values already held keep their bytes.
      {"model: \"openai/m\"\nopenai-api-key: 'sk-new' # same\nopenai-api-base: https://b/v1\n",
       "model: \"openai/m\"\nopenai-api-key: 'sk-new' # same\nopenai-api-base: https://b/v1\n"},
      {"list:\n  - a # one\n  # gone\nmap:\n  model: inner\n",
       "list:\n  - a # one\n  # gone\nmap:\n  model: inner\n" + all_new},
      // Other forms of value are replaced where they stand too; comments
      // outside them stay, and so do the values that other keys alias.
      {"# head\nmodel:  # mine\n  name: x  # gone with it\n  # and this\nkeep: 1 # c\n",
       "# head\nmodel: openai/m  # mine\n  # and this\nkeep: 1 # c\n" + appended},
      {"model:\n- a\n- b\n# after\nkeep: 1\n", "model: openai/m\n# after\nkeep: 1\n" + appended},
      {"openai-api-key: |  # key\n  sk-old\n\n  more\n# after\nkeep: 1\n",
       "openai-api-key: sk-new  # key\n# after\nkeep: 1\nmodel: openai/m\n"
       "openai-api-base: https://b/v1\n"},
      {"openai-api-key: >-\n    sk-old\n    # still the key\n  # a comment\n",
       "openai-api-key: sk-new\n  # a comment\nmodel: openai/m\nopenai-api-base: https://b/v1\n"},
      {"model: two # c\n", "model: openai/m # c\n" + appended},
      {"model: two\n  lines\n\n  three # c\n", "model: openai/m # c\n" + appended},
      {"model: \"two\n  # not a comment\n  lines\" # c\n", "model: openai/m # c\n" + appended},
      {"model:\n  # on the next line\n  x\n",
       "model:\n  # on the next line\n  openai/m\n" + appended},
      {"model: &m x # c\nother: *m\nmore: *m\n",
       "model: openai/m # c\nother: &m x\nmore: *m\n" + appended},
      {"a: &m x\nmodel: *m # c\n", "a: &m x\nmodel: openai/m # c\n" + appended},
      {"model: !!str x # c\n", "model: openai/m # c\n" + appended},
      // Properties over lines: a comment between them stays.
      {"model: &m # c\n  !t x\nz: 1\n", "model: openai/m # c\nz: 1\n" + appended},
      {"model: !t # c\n  &m\nz: 1\n", "model: openai/m # c\nz: 1\n" + appended},
      {"model: &m # c\n  !!map\n  a: 1\nz: 1\n", "model: openai/m # c\nz: 1\n" + appended},
      {"model: &m # c\n  !", "model: openai/m # c\n" + appended},
      {"  # indented\n  model: x\n  keep: 1\n",
       "  # indented\n  model: openai/m\n  keep: 1\n  openai-api-key: sk-new\n"
       "  openai-api-base: https://b/v1\n"},
      {"# flow\n{model: x, keep: 1}  # c\n",
       "# flow\n{model: openai/m, keep: 1, openai-api-key: sk-new, openai-api-base: "
       "\"https://b/v1\"}  # c\n"},
      {"{\n  \"model\": \"x\",  # c\n  keep: [1, 2],\n}\n",
       "{\n  \"model\": openai/m,  # c\n  keep: [1, 2], openai-api-key: sk-new, openai-api-base: "
       "\"https://b/v1\"\n}\n"},
      {"{a: 1 # c\n}\n",
       "{a: 1, model: openai/m, openai-api-key: sk-new, openai-api-base: "
       "\"https://b/v1\" # c\n}\n"},
      {"{}\n", "{model: openai/m, openai-api-key: sk-new, openai-api-base: \"https://b/v1\"}\n"},
      {"%YAML 1.1\n# c\n---\nmodel: x\n...\n# after\n",
       "%YAML 1.1\n# c\n---\nmodel: openai/m\nopenai-api-key: sk-new\n"
       "openai-api-base: https://b/v1\n...\n# after\n"},
      {"--- # c\n...\n",
       "--- # c\nmodel: openai/m\nopenai-api-key: sk-new\n"
       "openai-api-base: https://b/v1\n...\n"},
      // A key in a form the editor does not know: its entry is written
      // anew on its lines, the comments outside it kept.
      {"# head\n? model\n: x  # gone with it\n# after\nkeep: 1 # c\n",
       "# head\nmodel: openai/m\n# after\nkeep: 1 # c\n" + appended},
      {"!!str model: x\r# after\r", "model: openai/m\r# after\r" + appended_cr},
      // An anchored value over several lines that another key aliases: the
      // mapping is written anew, the comments that open the file kept.
      {"# head\nmodel: &m\n  - a\nother: *m # c\n",
       "# head\nmodel: openai/m\nother:\n  - a\n" + appended},
      {"# head\rmodel: &m\r  - a\rother: *m\r",
       "# head\rmodel: openai/m\rother:\r  - a\r" + appended_cr},
  };
  for (const auto& c : cases) {
    const auto shown = c.before.value_or("<none>");
    auto after = set_yaml_strings(c.before, "c.yml", values);
    ASSERT_TRUE(after) << shown << ": " << after.error();
    EXPECT_EQ(*after, c.after) << shown;
  }
  // A value that needs quoting is quoted where it stands.
  auto quoted = set_yaml_strings("openai-api-key: old # k\n", "c.yml", {{"openai-api-key", "12"}});
  EXPECT_EQ(quoted.value_or(""), "openai-api-key: \"12\" # k\n");
}

TEST(YamlFile, UnparsableOrNonMappingIsRefused) {
  TestEnv env;
  const auto bad = env.write("bad.yml", "a: [1, 2\n");
  auto r = read_yaml_mapping(bad);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("解析 YAML 失败 (" + to_utf8(bad) + "): ")) << r.error();
  const auto list = env.write("list.yml", "- a\n- b\n");
  EXPECT_EQ(read_yaml_mapping(list).error(), "YAML 顶层必须是映射: " + to_utf8(list));
}

}  // namespace
}  // namespace parvo
