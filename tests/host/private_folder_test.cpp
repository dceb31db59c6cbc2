#include "host/private_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_env.hpp"

namespace parvo::host {
namespace {

namespace fs = std::filesystem;

fs::perms rights(const fs::path& p) {
  return fs::symlink_status(p).permissions() & fs::perms::mask;
}

void write(const fs::path& p, fs::perms mode) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
  fs::permissions(p, mode);
}

// A profile from before (or made by the engine with the default rights):
// other local users could read the page's stored keys out of it.
TEST(PrivateFolder, AWiderProfileIsOwnerOnlyAfterwards) {
  parvo::testing::TestEnv env;
  const fs::path data = env.home() / ".local" / "share" / "com.pvtolvy.desktop";
  const fs::path idb = data / "storage" / "IndexedDB";
  fs::create_directories(idb);
  write(idb / "IndexedDB.sqlite3", fs::perms(0644));
  write(data / "localstorage" / "parvo_localhost_0.localstorage", fs::perms(0666));
  write(data / "run.sh", fs::perms(0755));
  for (const auto& folder : {data, data / "storage", idb, data / "localstorage"}) {
    fs::permissions(folder, fs::perms(0755));
  }
  fs::permissions(data / "localstorage", fs::perms(0777));
  // A link out of the folder is not followed: its target is not ours to change.
  const fs::path outside = env.home() / "outside.txt";
  write(outside, fs::perms(0644));
  fs::create_symlink(outside, data / "link");

  ASSERT_TRUE(make_owner_only(data));
  for (const auto& folder : {data, data / "storage", idb, data / "localstorage"}) {
    EXPECT_EQ(rights(folder), fs::perms(0700)) << folder;
  }
  EXPECT_EQ(rights(idb / "IndexedDB.sqlite3"), fs::perms(0600));
  EXPECT_EQ(rights(data / "localstorage" / "parvo_localhost_0.localstorage"), fs::perms(0600));
  EXPECT_EQ(rights(data / "run.sh"), fs::perms(0700));
  EXPECT_EQ(rights(outside), fs::perms(0644));
}

TEST(PrivateFolder, AMissingFolderIsMadeOwnerOnly) {
  parvo::testing::TestEnv env;
  const fs::path cache = env.home() / ".cache" / "com.pvtolvy.desktop";
  ASSERT_TRUE(make_owner_only(cache));
  EXPECT_TRUE(fs::is_directory(cache));
  EXPECT_EQ(rights(cache), fs::perms(0700));
  ASSERT_TRUE(make_owner_only(cache));  // found so again: left as it is
  EXPECT_EQ(rights(cache), fs::perms(0700));
}

TEST(PrivateFolder, AFileInThePlaceOfTheFolderIsRefused) {
  parvo::testing::TestEnv env;
  const fs::path in_the_way = env.write("data", "x");
  auto made = make_owner_only(in_the_way);
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().find("not a folder"), std::string::npos) << made.error();
}

}  // namespace
}  // namespace parvo::host
