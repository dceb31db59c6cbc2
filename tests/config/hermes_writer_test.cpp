/*
 * Tests the writer that configures the hermes tool by running its own `config set` command once
 * per value, writing no file of its own. Each test installs a fake hermes program that logs its
 * arguments and can be told to fail, print to stderr or sleep for chosen arguments. `apply` drives
 * the whole writer, and `set_hermes_values` is called directly where a program path or time limit
 * must be given. The tests cover call order, lookup in Python Scripts folders, a missing program,
 * masking of the key in errors, stopping at the first failure, the time limit, batch-file quoting
 * and invalid model names.
 */
#include "config/hermes_writer.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/writer_fixture.hpp"
#include "core/exe_fixture.hpp"

namespace parvo::testing {
namespace {

using HermesWriter = WriterTest;

// Keeps only the argument list of each logged call, so a test can compare whole command lines in
// the order they ran.
std::vector<Json> args_of(const std::vector<Json>& calls) {
  std::vector<Json> out;
  for (const auto& c : calls) out.push_back(c["args"]);
  return out;
}

TEST_F(HermesWriter, SetsFourValuesInOrder) {
  // With no `cases`, the fake succeeds on every call whose arguments begin with `config set`.
  env.install_fake("hermes", {{"args", {"config", "set"}}});
  // The model's prefix up to the slash is dropped, so "openai/gpt-5.5" is set as "gpt-5.5".
  ASSERT_TRUE(apply("hermes", "sk-test", "openai/gpt-5.5"));
  EXPECT_EQ(args_of(env.calls("hermes")),
            (std::vector<Json>{
                {"config", "set", "model.default", "gpt-5.5"},
                {"config", "set", "model.provider", "custom"},
                {"config", "set", "model.base_url", "https://velmar.example/v1"},
                {"config", "set", "model.api_key", "sk-test"},
            }));
  EXPECT_TRUE(files().empty());  // nothing of its own is written
}

TEST_F(HermesWriter, FoundInTheScriptsFolderOfAnotherPython) {
  // Two per-user Python install locations; each is tried alone, with nothing installed on the
  // normal path.
  for (const auto& folder : {env.local_app_data() / "Programs" / "Python" / "Python313" / "Scripts",
                             env.app_data() / "Python" / "Python313" / "Scripts"}) {
    install_exe(env, folder, "hermes", {{"args", {"config", "set"}}});
    ASSERT_TRUE(apply("hermes")) << folder;
    EXPECT_EQ(env.calls("hermes", folder).size(), 4u) << folder;
    // Removes the version folder above Scripts, so the next location is tested without the
    // previous program still being found.
    std::filesystem::remove_all(folder.parent_path());
  }
}

TEST_F(HermesWriter, NotFoundRunsNothing) {
  auto r = apply("hermes");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "未找到 hermes，请先安装 Hermes Agent");
  // The fourth argument asks for the official interface, which this tool refuses.
  EXPECT_EQ(apply("hermes", "k", "m", "official").error(), "该工具没有官方接口");
}

TEST_F(HermesWriter, FailureStopsAndMasksTheKey) {
  // Only the api_key call fails, with exit code 2; every other `config set` call uses the default
  // answer.
  env.install_fake("hermes", {{"cases",
                               {{{"args", {"config", "set", "model.api_key"}},
                                 {"exit", 2},
                                 {"stderr", "  bad key sk-secret-123 (sk-secret-123)\n"}}}},
                              {"args", {"config", "set"}}});
  auto r = apply("hermes", "sk-secret-123", "gpt-5.5");
  ASSERT_FALSE(r);
  // Each occurrence of the key becomes eight asterisks and the stderr text is trimmed. Four calls
  // are logged because api_key is the last of the four.
  EXPECT_EQ(r.error(), "hermes config set model.api_key 失败：bad key ******** (********)");
  EXPECT_EQ(env.calls("hermes").size(), 4u);
}

TEST_F(HermesWriter, FirstFailureSkipsTheRest) {
  env.install_fake(
      "hermes",
      {{"cases", {{{"args", {"config", "set", "model.provider"}}, {"exit", 1}, {"stderr", "no"}}}},
       {"args", {"config", "set"}}});
  EXPECT_EQ(apply("hermes").error(), "hermes config set model.provider 失败：no");
  // provider is the second value, so base_url and api_key are never run: 2 calls.
  EXPECT_EQ(env.calls("hermes").size(), 2u);
}

TEST_F(HermesWriter, HangingRunIsKilledAtTheLimit) {
  const auto program =
      env.install_fake("hermes", {{"args", {"config", "set"}}, {"sleep_ms", 60000}});
  WriterInput in{"https://velmar.example/v1", "k", "m", {}};
  // The limit passed here is far below the fake's 60000 ms sleep, so the first call is stopped.
  auto r = set_hermes_values(program.string(), in, 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "hermes config set model.default 执行失败或超时");
  // A slow start (Wine under load) may be killed before the fake logs its
  // call; no later run may follow.
  EXPECT_LE(env.calls("hermes").size(), 1u);
}

TEST_F(HermesWriter, BatchProgramRefusesSpecialCharacters) {
  // A .cmd program runs through the command interpreter, so every value is checked for characters
  // it treats specially before anything runs.
  const auto program = env.write("bin/hermes.cmd", "@echo off\r\n");
  for (const std::string key : {"a&b", "50%", "x|y", "q\"", "hi!", "(x)", "a^b", "<in"}) {
    WriterInput in{"https://velmar.example/v1", key, "m", {}};
    auto r = set_hermes_values(program.string(), in);
    ASSERT_FALSE(r) << key;
    EXPECT_EQ(r.error(),
              "hermes config set model.api_key 的值含有命令解释器的特殊字符，已拒绝执行");
    // The refusal must not echo the rejected key.
    EXPECT_EQ(r.error().find(key), std::string::npos);
  }
}

TEST_F(HermesWriter, ModelEndingInSlashIsRefused) {
  env.install_fake("hermes");
  // A name ending in a slash leaves nothing after the prefix; it is refused before hermes is run.
  EXPECT_EQ(apply("hermes", "k", "vendor/").error(), "模型名称无效: vendor/");
  EXPECT_TRUE(env.calls("hermes").empty());
}

}  // namespace
}  // namespace parvo::testing
