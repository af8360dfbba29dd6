// The lock folder an engine root names: its agency-engine.conf's LockFolder,
// relative to the root, or <root>/lock.
#include "host/dataworks/engine_config.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace dataworks {
namespace {

namespace fs = std::filesystem;

TEST(EngineConfigTest, LockFolderComesFromTheRootsSettings) {
  std::string pattern = (fs::temp_directory_path() / "engine-root-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place and returns null on failure, giving each run a fresh
  // root.
  ASSERT_TRUE(mkdtemp(pattern.data()));
  const fs::path root = pattern;
  struct Case {
    const char* settings;  // nullptr: no file
    std::string folder;
  } cases[] = {
      {nullptr, (root / "lock").string()},
      {"LockFolder = lock\n", (root / "lock").string()},
      {"# where the lock table is\n  LockFolder=  ../shared-lock  # one for all\n",
       (root.parent_path() / "shared-lock").string()},
      {"LockFolder = /var/lib/agency-reports/lock\n", "/var/lib/agency-reports/lock"},
      {"OtherKey = x\n", (root / "lock").string()},
      {"LockFolder =\n", (root / "lock").string()},
  };
  for (const Case& c : cases) {
    // Removing a missing file is not an error, so the no-file case really has none.
    fs::remove(root / kEngineSettingsFile);
    if (c.settings) std::ofstream(root / kEngineSettingsFile) << c.settings;
    EXPECT_EQ(LockFolderOf(root.string()), c.folder) << (c.settings ? c.settings : "(no file)");
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace dataworks
