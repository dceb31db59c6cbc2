// Another program (the tool itself, while it runs) writes a file between
// Parvo's read and its replace: what it wrote must survive the apply.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "config/text/text_file.hpp"
#include "config/writer_fixture.hpp"
#include "core/json.hpp"
#include "core/utf8_path.hpp"

namespace parvo::testing {
namespace {

namespace fs = std::filesystem;

// Adds a key to what is on the disk, as a tool writing its own settings
// would: before each unconditional replace of a JSON file (which can never
// see it), and before the first conditional one of each.
class WritesMeanwhile {
 public:
  WritesMeanwhile() {
    previous_ = set_replace_step_for_tests(
        [this](const fs::path& source, const fs::path& target,
               const std::optional<std::string>* expected) -> std::expected<bool, std::string> {
          if (target.extension() == ".json" && (first_time(target) || !expected)) {
            Json object = Json::object();
            std::error_code ec;
            if (fs::exists(target, ec)) object = Json::parse(read_bytes(target), nullptr, false);
            if (object.is_object()) {
              object[added(target)] = true;
              std::ofstream(target, std::ios::binary | std::ios::trunc) << object.dump(2);
            }
          }
          return system_replace_step(source, target, expected);
        });
  }
  ~WritesMeanwhile() { set_replace_step_for_tests(previous_); }
  WritesMeanwhile(const WritesMeanwhile&) = delete;
  WritesMeanwhile& operator=(const WritesMeanwhile&) = delete;

  // Every file written, with the keys added to it.
  std::map<fs::path, std::vector<std::string>> added() {
    std::lock_guard lock(mutex_);
    return added_;
  }

 private:
  bool first_time(const fs::path& target) {
    std::lock_guard lock(mutex_);
    return !added_.contains(target);
  }
  std::string added(const fs::path& target) {
    std::lock_guard lock(mutex_);
    auto& keys = added_[target];
    keys.push_back("addedMeanwhile" + std::to_string(keys.size()));
    return keys.back();
  }

  ReplaceStep previous_;
  std::mutex mutex_;
  std::map<fs::path, std::vector<std::string>> added_;
};

class WritesMeanwhileTest : public WriterTest {};

TEST_F(WritesMeanwhileTest, EveryMergedJsonFileKeepsWhatTheToolWrote) {
  const struct {
    const char* tool;
    const char* model;
    std::size_t files;  // JSON files the writer merges into
  } cases[] = {
      {"claude", "claude-sonnet-5", 2},
      {"gemini", "gemini-2.5-pro", 1},
      {"codex", "gpt-5.5", 1},
      {"opencode", "gpt-5.5", 1},
      {"openclaw", "gpt-5.5", 1},
      {"nanobot", "gpt-5.5", 1},
      {"picoclaw", "gpt-5.5", 1},
      {"deepseekharness", "gpt-5.5", 1},
      {"claudedesktop", "claude-sonnet-5", 4},
  };
  // OpenCode's older keys make its writer write a second time.
  env.write(".config/opencode/opencode.json", R"({"defaultModel": "old/model"})");
  for (const auto& c : cases) {
    WritesMeanwhile tool;
    auto applied = apply(c.tool, "sk-test", c.model);
    ASSERT_TRUE(applied) << c.tool << ": " << applied.error();
    const auto added = tool.added();
    EXPECT_EQ(added.size(), c.files) << c.tool;
    for (const auto& [target, keys] : added) {
      const Json object = Json::parse(read_bytes(target), nullptr, false);
      for (const auto& key : keys) {
        EXPECT_TRUE(object.is_object() && object.contains(key))
            << c.tool << ": " << key << " in " << to_utf8(target) << "\n"
            << read_bytes(target);
      }
    }
  }
  EXPECT_EQ(file(".config/opencode/opencode.json").find("defaultModel"), std::string::npos);
}

}  // namespace
}  // namespace parvo::testing
