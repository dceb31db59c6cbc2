// Diagnosis on a test machine: overriding variables from a fake reg.exe,
// runtimes from fake node/python/go, and configuration files under the
// test profile. Also the conflicts the configuration dialog lists.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/utf8_path.hpp"
#include "lifecycle/diagnosis.hpp"
#include "lifecycle/lifecycle_commands.hpp"
#include "support/call_command.hpp"
#include "support/test_env.hpp"

namespace parvo {
namespace {

using testing::TestEnv;
namespace fs = std::filesystem;

// A machine with nothing installed but the fakes a test adds, and reg.exe
// listing `names` under HKCU\Environment (no registry Path values).
class Machine {
 public:
  // The reg fake gets three cases: a /v value query on the user key or on the machine key exits
  // with 1, and the plain query of the user key prints the listing built from `names`.
  explicit Machine(std::vector<std::string> names = {}) {
    // ProgramFiles points into the test root and ProgramFiles(x86) is removed, so any search
    // through these variables finds only what a test places there.
    env.set("ProgramFiles", to_utf8(env.root() / "Program Files"));
    env.set("ProgramFiles(x86)", std::nullopt);
    // The listing follows reg query's layout with CRLF line ends: a blank line, the key, then one
    // indented row per name; for "Path" the row is "    Path    REG_SZ    value-of-Path".
    std::string listing = "\r\nHKEY_CURRENT_USER\\Environment\r\n";
    for (const auto& n : names) listing += "    " + n + "    REG_SZ    value-of-" + n + "\r\n";
    const std::string machine =
        "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
    env.install_fake("reg", {{"cases",
                              {{{"args", {"query", "HKCU\\Environment", "/v"}}, {"exit", 1}},
                               {{"args", {"query", "HKCU\\Environment"}}, {"stdout", listing}},
                               {{"args", {"query", machine, "/v"}}, {"exit", 1}}}}});
  }
  // The node fake answers only `-v` and prints the given line with a CRLF end, so node("v22")
  // makes the probe read "v22" followed by CRLF.
  void node(const std::string& line) {
    env.install_fake("node", {{"args", Json::array({"-v"})}, {"stdout", line + "\r\n"}});
  }

  // The sandbox that every fake and file of the test goes into; tests reach it as m.env.
  TestEnv env;
};

// Keeps the issues' order, so comparing the result checks the reporting order as well as the set.
std::vector<std::string> ids(const std::vector<DiagnosticIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& i : issues) out.push_back(i.id);
  return out;
}

// A fake's start can take seconds on a loaded machine under Wine: the
// version checks get far more than the product's own limit, which is not
// what these tests check.
constexpr int kLoadedMachineSeconds = 60;

// Runs the whole diagnosis with the generous limit. A failed Result counts as a test failure but
// still yields an empty list, so the test's later expectations still run.
std::vector<DiagnosticIssue> run(const std::optional<std::string>& tool) {
  auto issues = diagnose(tool, kLoadedMachineSeconds);
  EXPECT_TRUE(issues.has_value());
  return issues.value_or(std::vector<DiagnosticIssue>{});
}

// The runtime check alone: no reg.exe start, which costs seconds under Wine.
std::vector<DiagnosticIssue> runtime(const std::string& tool) {
  std::vector<DiagnosticIssue> issues;
  // tool_runtime_issue gives at most one issue; putting it in a list lets the tests use ids() and
  // empty() as they do for run().
  if (auto issue = tool_runtime_issue(tool, kLoadedMachineSeconds)) issues.push_back(*issue);
  return issues;
}

// Valid files for every inspected tool, the empty TOML and YAML ones included.
void write_valid_files(const TestEnv& env) {
  // Whitespace around the Gemini object, a top-level array for Qwen and null for picoclaw all
  // pass, as the empty list in the first test requires. OpenClaw's api here is the lowercase
  // openai-completions, the one spelling the contents test accepts.
  env.write(".claude/settings.json", "{\"env\": {}}\n");
  env.write(".codex/config.toml", "");
  env.write(".gemini/settings.json", "  {}  \n");
  env.write(".config/opencode/opencode.json", R"({"model": "pv/x", "provider": {}})");
  env.write(".openclaw/openclaw.json",
            R"({"models": {"providers": {"pv": {"api": "openai-completions"}}}})");
  env.write(".hermes/config.yaml", "");
  env.write(".qwen/settings.json", "[]");
  env.write(".aider.conf.yml", "model: x\n");
  env.write(".zeroclaw/config.toml", "default_model = \"x\"\n");
  env.write(".picoclaw/config.json", "null");
  env.write(".nanobot/config.json", "{}");
  env.write(".codebuddy/models.json", "{\"models\": []}");
}

// With no variables listed, no tool named and only valid files, both the direct call and the
// diagnose command with an empty payload give nothing; the command writes that as "[]".
TEST(Diagnose, NothingSetAndEveryFileValidIsAnEmptyList) {
  Machine m;
  write_valid_files(m.env);
  EXPECT_TRUE(run(std::nullopt).empty());
  EXPECT_EQ(testing::call_command("diagnose", "{}"), (testing::Answer{true, "[]"}));
}

TEST(Diagnose, DamagedFilesOfEveryInspectedToolInToolOrder) {
  Machine m;
  // Written in another order than the one they are reported in.
  for (const char* file :
       {".codebuddy/models.json", ".nanobot/config.json", ".picoclaw/config.json",
        ".zeroclaw/config.toml", ".aider.conf.yml", ".qwen/settings.json", ".hermes/config.yaml",
        ".openclaw/openclaw.json", ".config/opencode/opencode.json", ".gemini/settings.json",
        ".codex/config.toml", ".claude/settings.json"}) {
    m.env.write(file, "key: [unclosed\n= {");
  }
  // No tool is named, so no runtime check runs, and the Machine lists no variables: only config
  // issues can appear.
  const auto issues = run(std::nullopt);
  // codebuddy and workbuddy share one file, so it is reported for both.
  EXPECT_EQ(ids(issues), (std::vector<std::string>{
                             "config:claude", "config:codex", "config:gemini", "config:opencode",
                             "config:openclaw", "config:hermes", "config:qwencode", "config:aider",
                             "config:zeroclaw", "config:picoclaw", "config:nanobot",
                             "config:codebuddy", "config:workbuddy"}));
  const auto& claude = issues.front();
  // A damaged file is a config issue of medium severity, below the high of env and runtime issues.
  EXPECT_EQ(claude.kind, "config");
  EXPECT_EQ(claude.severity, "medium");
  EXPECT_EQ(claude.title, "Claude Code 的配置文件可能损坏");
  // make_preferred changes `shown` in place, so the expected detail uses the platform's own
  // separator, as the diagnosis does.
  fs::path shown = m.env.home() / ".claude" / "settings.json";
  EXPECT_EQ(claude.detail, "配置文件 " + to_utf8(shown.make_preferred()) +
                               " 语法无法解析（第 1 行第 1 列: 无法识别的内容（应为一个值）），"
                               "工具可能无法启动。可重置（备份为同名 .parvo-bak "
                               "后删除，再到工具卡片重新接入即可）。");
  // A damaged file is fixable through the reset the detail describes.
  EXPECT_TRUE(claude.fixable);
  EXPECT_EQ(claude.fix_label, "重置");
  // Index 7 is aider, the eighth id in the list above.
  EXPECT_EQ(issues[7].title, "aider 的配置文件可能损坏");  // no catalogue row: its id
}

TEST(Diagnose, EnvIssuesFollowTheTableWhateverTheTool) {
  // Path is listed but raises nothing; OPENAI_API_KEY and the lowercase openai_api_key together
  // give a single issue; and the issues come in table order, ANTHROPIC_BASE_URL first, though the
  // listing has it last.
  Machine m({"OPENAI_API_KEY", "openai_api_key", "Path", "ANTHROPIC_BASE_URL"});
  for (std::optional<std::string> tool :
       {std::optional<std::string>(), std::optional<std::string>("cursor"),
        std::optional<std::string>("gemini")}) {
    auto issues = run(tool);
    // Only env issues are compared: a named tool may add runtime or config issues, while the env
    // part must be the same for no tool, cursor and gemini.
    std::erase_if(issues, [](const DiagnosticIssue& i) { return i.kind != "env"; });
    EXPECT_EQ(ids(issues),
              (std::vector<std::string>{"env:ANTHROPIC_BASE_URL", "env:OPENAI_API_KEY"}));
  }
  const auto issues = run("cursor");  // no file and no runtime check: env issues only
  ASSERT_EQ(issues.size(), 2u);
  const auto& first = issues[0];
  EXPECT_EQ(first.kind, "env");
  // Env issues are high and fixable, and the detail names the backup file written before clearing.
  EXPECT_EQ(first.severity, "high");
  EXPECT_EQ(first.title, "环境变量 ANTHROPIC_BASE_URL 会覆盖中转配置");
  EXPECT_EQ(first.detail,
            "检测到系统环境变量 ANTHROPIC_BASE_URL。它优先级最高，会盖掉 Parvo "
            "写的中转配置，导致工具忽略中转、连不上或连到别处。建议清除（清除前自动备份到 "
            "~/.parvo/repair-backup.txt）。");
  EXPECT_TRUE(first.fixable);
  EXPECT_EQ(first.fix_label, "清除");
}

TEST(Diagnose, WithoutRegThereAreNoEnvIssues) {
  TestEnv env;
  // reg cannot start, so no variable is known; the diagnosis still succeeds, which run() checks,
  // and cursor adds nothing else.
  env.install_unstartable("reg");
  EXPECT_TRUE(run("cursor").empty());
}

// The cases place the bound between v22.18 and v22.19. A bare major such as v22 reads as 22.0, and
// the title shows only major.minor, so v22.18.3 appears as v22.18.
TEST(Diagnose, NodeVersionsOfTheNodeTools) {
  struct Case {
    std::optional<std::string> node_line;  // nothing: no node installed
    std::optional<std::string> title;      // nothing: no runtime issue
  };
  const Case cases[] = {
      {"v22.18.3", "Node.js 版本过旧（v22.18）"},
      {"v22", "Node.js 版本过旧（v22.0）"},
      {"v21.7.3", "Node.js 版本过旧（v21.7）"},
      {"v22.19.0", std::nullopt},
      {"v24.1.0", std::nullopt},
      {std::nullopt, "未检测到 Node.js"},
      {"not a version", "未检测到 Node.js"},  // an unreadable probe counts as missing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node_line.value_or("no node"));
    // A fresh Machine for each case, so the node fake of one case cannot answer the next.
    Machine m;
    if (c.node_line) m.node(*c.node_line);
    // claude is one of the node tools, checked alone without starting reg.
    const auto issues = runtime("claude");
    if (!c.title) {
      EXPECT_TRUE(issues.empty());
      continue;
    }
    // Whether missing or too old, the issue is the same runtime:node issue, high and fixable with
    // the label 修复; only the title differs.
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].id, "runtime:node");
    EXPECT_EQ(issues[0].kind, "runtime");
    EXPECT_EQ(issues[0].severity, "high");
    EXPECT_EQ(issues[0].title, *c.title);
    EXPECT_EQ(issues[0].fix_label, "修复");
    EXPECT_TRUE(issues[0].fixable);
  }
}

TEST(Diagnose, RuntimeCheckByTool) {
  // Nothing is installed, so each tool with a runtime check reports its runtime as missing; tools
  // without a check give an empty list.
  Machine m;
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"codexdesktop", {"runtime:node"}},
      {"codebuddy", {"runtime:node"}},
      {"picoclaw", {"runtime:go"}},
      {"aider", {"runtime:python"}},
      {"nanobot", {"runtime:python"}},
      {"zeroclaw", {}},
      {"workbuddy", {}},
      {"unknown", {}},
  };
  for (const auto& [tool, want] : cases) EXPECT_EQ(ids(runtime(tool)), want) << tool;
  EXPECT_TRUE(run(std::nullopt).empty());  // no tool named: no runtime check
  EXPECT_EQ(runtime("picoclaw")[0].title, "未检测到 Go");
  // hermes has neither a file nor variables here, so the python issue comes first.
  EXPECT_EQ(run("hermes")[0].title, "未检测到 Python");  // and through the whole diagnosis
}

TEST(Diagnose, FoundRuntimesRaiseNothing) {
  Machine m;
  // A python fake that answers --version with exit code 0 and no output counts as found.
  m.env.install_fake("python", {{"args", Json::array({"--version"})}});  // answers with exit code 0
  // Found through its candidate path, not on PATH.
#ifdef _WIN32
  m.env.install_fake("go", {}, m.env.home() / "go" / "bin");
#else
  // The go fake is placed in the go/bin folder under the test home, not in the folder on PATH.
  m.env.install_fake("go.exe", {}, m.env.home() / "go" / "bin");
#endif
  // hermes needs python and picoclaw needs go; both are found now, and no files or variables
  // exist, so both runs are empty.
  EXPECT_TRUE(run("hermes").empty());
  EXPECT_TRUE(run("picoclaw").empty());
  // Replacing the fake with one that exits with 9009 makes python count as missing again: a
  // nonzero exit is not a found runtime.
  m.env.install_fake("python", {{"args", Json::array({"--version"})}, {"exit", 9009}});
  EXPECT_EQ(ids(run("aider")), std::vector<std::string>{"runtime:python"});
}

// config_issue is given the text directly. Syntax errors are medium; a top-level defaultModel or
// defaultProvider in OpenCode, or an OpenClaw api other than openai-completions (compared with
// case), is high. A non-string or missing api, or providers that are not an object, raise nothing.
TEST(Diagnose, ContentsOfOneToolsFile) {
  struct Case {
    const char* tool;
    const char* file;
    std::string text;
    const char* severity;  // nullptr: no issue
    std::string title_or_detail;
  };
  const Case cases[] = {
      {"gemini", ".gemini/settings.json", "", "medium", "Gemini CLI 的配置文件可能损坏"},
      {"gemini", ".gemini/settings.json", "{} x", "medium", "Gemini CLI 的配置文件可能损坏"},
      {"codex", ".codex/config.toml", "a = ", "medium", "Codex CLI 的配置文件可能损坏"},
      {"codexdesktop", ".codex/config.toml", "a = 1\na = 2\n", "medium", "的配置文件可能损坏"},
      {"hermes", ".hermes/config.yaml", "model: [unclosed\n", "medium", "的配置文件可能损坏"},
      {"zeroclaw", ".zeroclaw/config.toml", "# only a comment\n", nullptr, ""},
      {"opencode", ".config/opencode/opencode.json", R"({"defaultModel": "x"})", "high",
       "OpenCode 配置含已失效的旧字段"},
      {"opencode", ".config/opencode/opencode.json", R"({"defaultProvider": 1})", "high",
       "OpenCode 配置含已失效的旧字段"},
      {"opencode", ".config/opencode/opencode.json", R"({"a": {"defaultModel": "x"}})", nullptr,
       ""},
      {"opencode", ".config/opencode/opencode.json", R"({"defaultModel": "x",)", "medium",
       "OpenCode 的配置文件可能损坏"},
      {"openclaw", ".openclaw/openclaw.json",
       R"({"models": {"providers": {"pv": {"api": "anthropic-messages"}}}})", "high",
       "当前是「anthropic-messages」"},
      {"openclaw", ".openclaw/openclaw.json",
       R"({"models": {"providers": {"pv": {"api": "OpenAI-Completions"}}}})", "high",
       "OpenClaw 配置的接口类型不对"},
      {"openclaw", ".openclaw/openclaw.json", R"({"models": {"providers": {"pv": {"api": 5}}}})",
       nullptr, ""},
      {"openclaw", ".openclaw/openclaw.json", R"({"models": {"providers": {"pv": {}}}})", nullptr,
       ""},
      {"openclaw", ".openclaw/openclaw.json", R"({"models": {"providers": [{"api": "x"}]}})",
       nullptr, ""},
      {"openclaw", ".openclaw/openclaw.json", R"({"models": {"providers": {"pv": "api"}}})",
       nullptr, ""},
      // What each tool's own reader accepts is not called broken; what it
      // refuses is.
      {"gemini", ".gemini/settings.json", "{\n  // mine\n  \"a\": [1]\n}", nullptr, ""},
      {"qwencode", ".qwen/settings.json", "/* x */ {\"a\": 1}", nullptr, ""},
      // Gemini CLI and Qwen Code parse strict JSON once comments are gone.
      {"gemini", ".gemini/settings.json", "{\n  // mine\n  \"a\": [1,]\n}", "medium",
       "第 3 行第 10 列: 多余的逗号"},
      {"qwencode", ".qwen/settings.json", "/* x */ {\"a\": 1,}", "medium",
       "第 1 行第 16 列: 多余的逗号"},
      {"gemini", ".gemini/settings.json", "{\n  // 我的\u3000设置\n  \"a\": 1\n}", "medium",
       "第 2 行第 8 列: 注释中含有全角空格"},
      {"opencode", ".config/opencode/opencode.json", "{\n  // 我的\u3000设置\n  \"a\": 1\n}",
       nullptr, ""},
      {"opencode", ".config/opencode/opencode.json", "\xEF\xBB\xBF{\"model\": \"pv/x\"}", nullptr,
       ""},
      {"openclaw", ".openclaw/openclaw.json",
       "{\n  // c\n  models: {'providers': {pv: {api: 'x',},},},\n}", "high", "当前是「x」"},
      {"openclaw", ".openclaw/openclaw.json", "{a: Infinity, b: 0x1F, c: .5, d: +1, e: 'it\\'s'}",
       nullptr, ""},
      // JSON5 ends a line comment at U+2028 as at a line break.
      {"openclaw", ".openclaw/openclaw.json", "{a: 1, // x\u2028 b: 2}", nullptr, ""},
      {"openclaw", ".openclaw/openclaw.json", "{a: 1, // x\u2029 b: 2 c}", "medium",
       "第 1 行第 19 列: 缺少逗号或右花括号 }"},
      {"openclaw", ".openclaw/openclaw.json", "{a: 1 b: 2}", "medium",
       "第 1 行第 7 列: 缺少逗号或右花括号 }"},
      {"opencode", ".config/opencode/opencode.json", "{\"a\": 1, // c\n}", nullptr, ""},
      {"opencode", ".config/opencode/opencode.json", "{// c\n\"defaultModel\": \"x\",}", "high",
       "OpenCode 配置含已失效的旧字段"},
      {"claude", ".claude/settings.json", "\xEF\xBB\xBF{\"model\": \"x\"}", nullptr, ""},
      {"claude", ".claude/settings.json", "{\"model\": \"x\" // c\n}", "medium",
       "Claude Code 的配置文件可能损坏"},
      {"gemini", ".gemini/settings.json", "\xEF\xBB\xBF{}", "medium",
       "Gemini CLI 的配置文件可能损坏"},
      {"nanobot", ".nanobot/config.json", "{\"a\": 1,}", "medium", "的配置文件可能损坏"},
      // YAML with lone CR line ends reads in Aider and Hermes; what their
      // reader refuses is named by its place, and TOML's too.
      {"aider", ".aider.conf.yml", "model: x\r# c\rdark-mode: true\r", nullptr, ""},
      {"hermes", ".hermes/config.yaml", "model:\r  default: x\r", nullptr, ""},
      {"aider", ".aider.conf.yml", "model: x\v\n", "medium",
       "（第 1 行第 9 列: 含有 YAML 不允许的控制字符）"},
      {"aider", ".aider.conf.yml", "\t\n", "medium", "（第 1 行第 1 列: 此处不能使用制表符）"},
      {"aider", ".aider.conf.yml", "model:\tx\n", "medium",
       "（第 1 行第 7 列: 此处不能使用制表符）"},
      {"hermes", ".hermes/config.yaml", "model:\n  default: \"a\tb\" #\tc\n", nullptr, ""},
      {"aider", ".aider.conf.yml", "model: x\n---\n", "medium",
       "（第 3 行第 1 列: 文件含有多个文档（---））"},
      {"hermes", ".hermes/config.yaml", "model:\n  default: x\n---\nb: 1\n", "medium",
       "（第 4 行第 1 列: 文件含有多个文档（---））"},
      {"aider", ".aider.conf.yml", ",\n", "medium", "（第 1 行第 1 列: 文档无法逐个读完）"},
      {"aider", ".aider.conf.yml", "---\nmodel: x\n...\n", nullptr, ""},
      {"aider", ".aider.conf.yml", "a: 1\xC2\x85model: x\xE2\x80\xA8\n", nullptr, ""},
      {"hermes", ".hermes/config.yaml", "model: x\rother: y: z\r", "medium",
       "（第 2 行第 9 列: 此处不能出现键值分隔符（冒号））"},
      {"codex", ".codex/config.toml", "a = 1\na = 2\n", "medium", "（第 2 行第 1 列: 键重复出现）"},
  };
  // The contents alone: the whole diagnosis starts reg.exe and the runtime
  // probes, seconds each under Wine, and reads the file as the test below does.
  const TestEnv env;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + ": " + c.text);
    // The text is passed in, so nothing needs to exist at the path; the path only goes into the
    // message.
    const auto issue = config_issue(c.tool, env.home() / c.file, c.text);
    if (!c.severity) {
      // The streamed title is evaluated only when the expectation fails, that is when an issue
      // exists, so the dereference never meets an empty optional.
      EXPECT_FALSE(issue) << issue->title;
      continue;
    }
    ASSERT_TRUE(issue);
    // The id follows the tool asked about: the codexdesktop case gives config:codexdesktop though
    // the file is Codex's.
    EXPECT_EQ(issue->id, std::string("config:") + c.tool);
    EXPECT_EQ(issue->severity, c.severity);
    // The expected text is searched for in title and detail joined, so one field can check a
    // title, a position message or a masked value.
    EXPECT_NE((issue->title + issue->detail).find(c.title_or_detail), std::string::npos)
        << issue->title << " / " << issue->detail;
  }
}

TEST(Diagnose, OneToolsFileIsReadFromItsPlace) {
  Machine m;
  // node v22.20.0 passes gemini's runtime check, leaving the file as the only issue.
  m.env.install_fake("node", {{"args", Json::array({"-v"})}, {"stdout", "v22.20.0\n"}});
  m.env.write(".gemini/settings.json", "{} x");
  EXPECT_EQ(ids(run("gemini")), std::vector<std::string>{"config:gemini"});
  // A file that cannot be read as text is skipped, not reported.
  m.env.write(".gemini/settings.json", "\xff\xfe{");
  EXPECT_TRUE(run("gemini").empty());
}

TEST(Diagnose, AValueFromTheFileThatLooksLikeAKeyIsMasked) {
  Machine m;
  // node is installed so openclaw's runtime check adds nothing and the single issue is the api
  // one.
  m.env.install_fake("node", {{"args", Json::array({"-v"})}, {"stdout", "v22.20.0\n"}});
  m.env.write(".openclaw/openclaw.json",
              R"({"models": {"providers": {"pv": {"api": "sk-live-0123456789abcdef"}}}})");
  const auto issues = run("openclaw");
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].detail.find("0123456789"), std::string::npos) << issues[0].detail;
  // The key-like value keeps its first six and last four characters: sk-live-0123456789abcdef
  // shows as sk-liv…cdef.
  EXPECT_NE(issues[0].detail.find("当前是「sk-liv…cdef」"), std::string::npos) << issues[0].detail;
}

TEST(Diagnose, AFolderWhereTheFileShouldBeIsSkipped) {
  Machine m;
  // A directory at the settings path is neither read nor reported, and the rest of the run still
  // succeeds.
  fs::create_directories(m.env.home() / ".gemini" / "settings.json");
  EXPECT_TRUE(run(std::nullopt).empty());
}

TEST(Diagnose, EnvThenRuntimeThenConfigThroughTheCommand) {
  Machine m({"OPENAI_API_KEY"});
  m.env.write(".config/opencode/opencode.json", R"({"defaultProvider": "pv"})");
  // The kinds come in the order env, runtime, config.
  EXPECT_EQ(ids(run("opencode")),
            (std::vector<std::string>{"env:OPENAI_API_KEY", "runtime:node", "config:opencode"}));
  const auto answer = testing::call_command("diagnose", R"({"toolId":"opencode"})");
  ASSERT_TRUE(answer.ok);
  // OrderedJson keeps the keys in text order, so the check below sees the order the command writes
  // them in, with fix_label sent as fixLabel.
  const auto list = OrderedJson::parse(answer.text);
  ASSERT_EQ(list.size(), 3u);
  std::vector<std::string> keys;
  // list[1] is the runtime issue; items() walks its keys in stored order.
  for (const auto& [key, value] : list[1].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "kind", "severity", "title", "detail", "fixable",
                                            "fixLabel"}));
  EXPECT_EQ(list[1]["title"], "未检测到 Node.js");
}

TEST(ToolEnvConflicts, TheToolsSetNamesInTableOrder) {
  Machine m({"OPENAI_API_KEY", "GOOGLE_API_KEY", "ANTHROPIC_BASE_URL", "ANTHROPIC_API_KEY",
             "codebuddy_api_key"});
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"gemini", {"GOOGLE_API_KEY"}},
      {"claudedesktop", {"ANTHROPIC_API_KEY", "ANTHROPIC_BASE_URL"}},
      {"codex", {"OPENAI_API_KEY"}},
      {"workbuddy", {}},
      {"cursor", {}},
      {"unknown", {}},
  };
  for (const auto& [tool, want] : cases) {
    EXPECT_EQ(tool_env_conflicts(tool), Result<std::vector<std::string>>(want)) << tool;
  }
  // The command answers with the names as a JSON array.
  EXPECT_EQ(testing::call_command("tool_env_conflicts", R"({"toolId":"gemini"})"),
            (testing::Answer{true, R"(["GOOGLE_API_KEY"])"}));
}

TEST(ToolEnvConflicts, NoneWithoutReg) {
  TestEnv env;
  env.install_unstartable("reg");
  // Without reg the conflicts are an empty list, not an error.
  EXPECT_EQ(tool_env_conflicts("claude"),
            Result<std::vector<std::string>>(std::vector<std::string>{}));
}

}  // namespace
}  // namespace parvo
