/*
 * Checks that engine_data_folder puts the engine's data under the given local folder, named by the
 * identifier or by a fixed name when the identifier is empty. It refuses a missing, empty or
 * relative folder with an error message.
 */
#include "host/engine_data_folder.hpp"

#include <gtest/gtest.h>

namespace parvo::host {
namespace {

namespace fs = std::filesystem;

TEST(EngineDataFolder, UnderTheUsersOwnFolderOrNone) {
  const fs::path local = fs::current_path() / "Local";
  const auto named = engine_data_folder(local, "com.pvtolvy.desktop");
  ASSERT_TRUE(named.has_value()) << named.error();
  EXPECT_EQ(*named, local / "com.pvtolvy.desktop");
  const auto unnamed = engine_data_folder(local, "");
  ASSERT_TRUE(unnamed.has_value()) << unnamed.error();
  EXPECT_EQ(*unnamed, local / "parvo");

  // No folder, or one that would resolve beside wherever the program runs.
  const std::optional<fs::path> missing[] = {std::nullopt, fs::path(), fs::path("Local"),
                                             fs::path("..") / "Local"};
  for (const auto& folder : missing) {
    const auto none = engine_data_folder(folder, "com.pvtolvy.desktop");
    ASSERT_FALSE(none.has_value()) << folder.value_or("(none)");
    // Each refusal's message must contain the same fixed phrase that names this folder.
    EXPECT_NE(none.error().find("本地应用数据文件夹"), std::string::npos) << none.error();
  }
}

}  // namespace
}  // namespace parvo::host
