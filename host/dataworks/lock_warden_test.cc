// Mutexes of the engine's shared files left locked by a process that died
// are released; those of live threads never are. The last test is the
// freeze itself: a process dies holding a database's lock table, and a new
// connection to that database still opens.
#include "host/dataworks/lock_warden.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "host/dataworks/connection.h"
#include "tests/support/test_database.h"

namespace dataworks {
namespace {

namespace fs = std::filesystem;

// A file of shared mutexes mapped in this process, standing for one of the
// engine's shared files.
class SharedFile {
 public:
  SharedFile(const fs::path& path, size_t size) : path_(path), size_(size) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    base_ = static_cast<unsigned char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    close(fd);
  }
  ~SharedFile() { munmap(base_, size_); }

  pthread_mutex_t* MutexAt(size_t offset) {
    auto* mutex = reinterpret_cast<pthread_mutex_t*>(base_ + offset);
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    return mutex;
  }
  std::string Path() const { return path_.string(); }

 private:
  fs::path path_;
  size_t size_;
  unsigned char* base_;
};

// Locks `mutexes` in a child process that then exits without unlocking them;
// returns the child's thread id, gone once reaped here.
template <typename... Mutexes>
pid_t LockInAProcessThatDies(Mutexes*... mutexes) {
  const pid_t child = fork();
  if (child == 0) {
    (pthread_mutex_lock(mutexes), ...);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

// A thread of this process holding `mutex` until `Let()`.
class LiveHolder {
 public:
  explicit LiveHolder(pthread_mutex_t* mutex) : thread_([this, mutex] {
      pthread_mutex_lock(mutex);
      holding_ = true;
      while (!let_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      pthread_mutex_unlock(mutex);
    }) {
    while (!holding_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LiveHolder() {
    let_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> holding_{false};
  std::atomic<bool> let_{false};
  std::thread thread_;
};

fs::path TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "lock-warden-XXXXXX").string();
  EXPECT_TRUE(mkdtemp(pattern.data()));
  return pattern;
}

TEST(LockWardenTest, ReleasesOnlyMutexesOfGoneThreads) {
  const fs::path folder = TempFolder();
  {
    SharedFile file(folder / "fb_lock_test", 64 << 10);
    pthread_mutex_t* head = file.MutexAt(16);
    pthread_mutex_t* inner = file.MutexAt(40000);
    pthread_mutex_t* live = file.MutexAt(8192);
    pthread_mutex_t* free_one = file.MutexAt(12288);
    LockInAProcessThatDies(head, inner);
    LiveHolder holder(live);
    ASSERT_EQ(pthread_mutex_trylock(head), EBUSY);

    EXPECT_EQ(ReleaseAbandonedMutexes(file.Path()), 2);
    EXPECT_EQ(pthread_mutex_trylock(head), 0);
    EXPECT_EQ(pthread_mutex_trylock(inner), 0);
    EXPECT_EQ(pthread_mutex_trylock(live), EBUSY);
    EXPECT_EQ(pthread_mutex_trylock(free_one), 0);
    for (pthread_mutex_t* m : {head, inner, free_one}) pthread_mutex_unlock(m);
    EXPECT_EQ(ReleaseAbandonedMutexes(file.Path()), 0);
  }
  fs::remove_all(folder);
}

TEST(LockWardenTest, LooksThroughAFileWhoseHeadIsHeldByAGoneOrStuckThread) {
  const fs::path folder = TempFolder();
  {
    // The head held by a process that died: released at the first look.
    SharedFile dead_head(folder / "fb_lock_a", 16 << 10);
    pthread_mutex_t* head_a = dead_head.MutexAt(16);
    const pid_t gone = LockInAProcessThatDies(head_a);
    LockFolderWarden warden(folder.string());
    std::vector<MutexRelease> releases = warden.Look();
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].file, "fb_lock_a");
    EXPECT_EQ(releases[0].released, 1);
    EXPECT_EQ(releases[0].head_holder, gone);

    // The head held by a live thread that waits on a mutex a dead process
    // left locked: that one is released once the head is seen held twice.
    SharedFile stuck_head(folder / "fb_lock_b", 16 << 10);
    pthread_mutex_t* head_b = stuck_head.MutexAt(16);
    pthread_mutex_t* event = stuck_head.MutexAt(4096);
    LockInAProcessThatDies(event);
    LiveHolder holder(head_b);
    EXPECT_TRUE(warden.Look().empty());
    releases = warden.Look();
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].file, "fb_lock_b");
    EXPECT_EQ(releases[0].released, 1);
    EXPECT_EQ(releases[0].head_holder, 0);
    EXPECT_EQ(pthread_mutex_trylock(event), 0);
    pthread_mutex_unlock(event);
  }
  fs::remove_all(folder);
}

// The name the engine gives a database's lock table: its device and inode
// numbers, each as eight little-endian bytes in hexadecimal.
std::string LockTableOf(const std::string& database) {
  struct stat st {};
  EXPECT_EQ(stat(database.c_str(), &st), 0);
  std::string name = "fb_lock_";
  for (uint64_t number : {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}) {
    for (int byte = 0; byte < 8; ++byte) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>((number >> (8 * byte)) & 0xff));
      name += hex;
    }
  }
  const char* folder = getenv("FIREBIRD_LOCK");
  return (fs::path(folder ? folder : "/tmp/firebird") / name).string();
}

TEST(LockWardenTest, ADatabaseWhoseLockTableADeadProcessHeldOpensAgain) {
  testing_support::TestDatabase database(/*with_schema=*/false);
  database.Exec("CREATE TABLE T (N INTEGER)");
  const std::string table = LockTableOf(database.Path());
  ASSERT_TRUE(fs::exists(table)) << table;
  {
    // What a process killed inside the engine leaves: the table's mutex held.
    const int fd = open(table.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    void* base = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(base, MAP_FAILED);
    LockInAProcessThatDies(reinterpret_cast<pthread_mutex_t*>(static_cast<unsigned char*>(base) + 16));
    munmap(base, 4096);
  }
  const auto start = std::chrono::steady_clock::now();
  auto second = TnConnection::Open(database.Path(), {}, {}, nullptr, {/*attach_seconds=*/20, 5});
  TnWriteTransaction write(*second);
  write.Execute("INSERT INTO T (N) VALUES (1)");
  write.Commit();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace dataworks
