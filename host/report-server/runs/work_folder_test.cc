#include "host/report-server/runs/work_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace reportserver {
namespace {

class WorkFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "work-folder-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(WorkFolderTest, EachServerHasItsOwnFolderGoneWithIt) {
  fs::path first_path;
  {
    WorkFolder first(root_ / "portal-files");  // the root is made when missing
    WorkFolder second(root_ / "portal-files");
    first_path = first.Path();
    EXPECT_NE(first.Path(), second.Path());
    EXPECT_TRUE(fs::is_directory(first.Path()));
    EXPECT_EQ(first.Path().filename().string().rfind(WorkFolder::kPrefix, 0), 0u);
    std::ofstream(first.Path() / "document") << "kept";
  }
  EXPECT_FALSE(fs::exists(first_path));
}

TEST_F(WorkFolderTest, FoldersOfGoneServersAreReclaimedAndLiveOnesKept) {
  // A killed server's folder: its lock file is there, nobody holds it.
  const fs::path abandoned = root_ / (std::string(WorkFolder::kPrefix) + "gone");
  fs::create_directories(abandoned);
  std::ofstream(abandoned / "lock");
  std::ofstream(abandoned / "output.jsonl") << "old";
  // A live server's folder, held by a lock of its own (another open file
  // description conflicts even within one process).
  const fs::path live = root_ / (std::string(WorkFolder::kPrefix) + "live");
  fs::create_directories(live);
  const int held = open((live / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  // A server killed while it made its folder, a while ago; and one making
  // its folder now, not locked yet.
  const fs::path half_made = root_ / ".making-old";
  fs::create_directories(half_made);
  std::ofstream(half_made / "lock");
  fs::last_write_time(half_made, fs::file_time_type::clock::now() - std::chrono::minutes(5));
  const fs::path being_made = root_ / ".making-new";
  fs::create_directories(being_made);
  std::ofstream(being_made / "lock");
  // Something else in the root is none of the servers' business.
  fs::create_directories(root_ / "other");

  WorkFolder folder(root_);
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_TRUE(fs::exists(live / "lock"));
  EXPECT_TRUE(fs::exists(root_ / "other"));
  EXPECT_FALSE(fs::exists(half_made));
  EXPECT_TRUE(fs::exists(being_made));
  close(held);
}

TEST_F(WorkFolderTest, UnwritableRootIsAMessage) {
  std::ofstream(root_ / "file") << "x";
  try {
    WorkFolder folder(root_ / "file" / "portal-files");
    FAIL() << "made a folder under a file";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("pasta dos documentos"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace reportserver
