#include "host/dataworks/lock_warden.h"

#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dataworks {

#if defined(__linux__)

namespace {

namespace fs = std::filesystem;

// Where the engine puts the mutex that guards a shared file: right after the
// file's 16-byte header (type, versions, creation time).
constexpr off_t kHeadMutexOffset = 16;
// glibc's kind of a plain process-shared mutex (its PSHARED bit alone).
constexpr int kSharedPlainKind = 128;
// A shared file larger than this is not looked through.
constexpr off_t kLargestFile = 256 << 20;
// The folder's own lock that lets one process release at a time.
constexpr const char* kWardenLockFile = "agency-lock-warden";

// Whether `m` has the shape of a plain process-shared mutex that is held,
// and by which thread (0 when not held or not a mutex). A held mutex whose
// owner is not yet written (the instant after it was taken) reads as not
// held. Past its kind, a plain mutex keeps only zeros (spin count, elision,
// the robust list).
int HolderOf(const pthread_mutex_t& m) {
  static_assert(sizeof(pthread_mutex_t) == 40, "glibc's 64-bit mutex layout");
  const auto& d = m.__data;
  const bool held = d.__lock == 1 || d.__lock == 2;
  const size_t tail = offsetof(pthread_mutex_t, __data.__kind) + sizeof d.__kind;
  static const unsigned char kZeros[sizeof(pthread_mutex_t)] = {};
  const bool plain = d.__kind == kSharedPlainKind && d.__count == 0 &&
                     std::memcmp(reinterpret_cast<const unsigned char*>(&m) + tail, kZeros, sizeof m - tail) == 0;
  if (!held || !plain || d.__owner <= 0 || d.__nusers == 0 || d.__nusers > (1u << 20)) return 0;
  return d.__owner;
}

bool ThreadGone(int thread_id) { return kill(thread_id, 0) != 0 && errno == ESRCH; }

// An open file descriptor, closed on destruction.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A shared read-write mapping of the pages of a file that hold
// [offset, offset + length), unmapped on destruction.
class Mapping {
 public:
  Mapping(int fd, off_t offset, size_t length) {
    const off_t page = sysconf(_SC_PAGESIZE);
    const off_t first = offset / page * page;
    length_ = static_cast<size_t>(offset - first) + length;
    void* p = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, first);
    base_ = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
    at_ = base_ ? base_ + (offset - first) : nullptr;
  }
  ~Mapping() {
    if (base_) munmap(base_, length_);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  unsigned char* at() const { return at_; }

 private:
  unsigned char* base_ = nullptr;
  unsigned char* at_ = nullptr;
  size_t length_ = 0;
};

// The folder's release lock, held while it lives (waiting at most about
// two seconds for it; `held()` says whether it was had).
class ReleaseTurn {
 public:
  explicit ReleaseTurn(const fs::path& folder)
      // Read-only (a file lock needs no more), and readable by all, so that
      // a file another account made serves this one too.
      : fd_(open((folder / kWardenLockFile).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_.get() < 0) return;
    for (int attempt = 0; attempt < 200 && !held_; ++attempt) {
      held_ = flock(fd_.get(), LOCK_EX | LOCK_NB) == 0;
      if (!held_) usleep(10 * 1000);
    }
  }
  ~ReleaseTurn() {
    if (held_) flock(fd_.get(), LOCK_UN);
  }
  bool held() const { return held_; }

 private:
  Descriptor fd_;
  bool held_ = false;
};

// A shared file's kind: its name without the trailing number of the
// database it belongs to.
std::string KindOf(const std::string& name) {
  const size_t last = name.rfind('_');
  const bool numbered = last != std::string::npos && last + 1 < name.size() &&
                        name.find_first_not_of("0123456789abcdef", last + 1) == std::string::npos;
  return numbered ? name.substr(0, last) : name;
}

// The thread holding the head mutex of the file at `path`, or 0.
int HeadHolder(const std::string& path) {
  Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  pthread_mutex_t head;
  if (fd.get() < 0 || pread(fd.get(), &head, sizeof head, kHeadMutexOffset) != sizeof head) return 0;
  return HolderOf(head);
}

// Unlocks the mutex at `offset` of the open file `fd` when it is still
// held by a thread that is gone. Only its own pages are mapped, once the
// file is known to reach that far: the engine may shorten a file nobody
// uses, and a mapping past the end faults.
bool ReleaseAt(int fd, off_t offset) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size < offset + static_cast<off_t>(sizeof(pthread_mutex_t))) return false;
  Mapping map(fd, offset, sizeof(pthread_mutex_t));
  if (!map.at()) return false;
  auto* mutex = reinterpret_cast<pthread_mutex_t*>(map.at());
  const int holder = HolderOf(*mutex);
  // A plain mutex is unlocked by anyone; glibc clears its owner and wakes
  // one waiter, across processes since the mutex is shared.
  return holder != 0 && ThreadGone(holder) && pthread_mutex_unlock(mutex) == 0;
}

}  // namespace

int ReleaseAbandonedMutexes(const std::string& path) {
  // No O_CREAT: a file the engine removed meanwhile stays removed. The
  // engine's own file locks (flock) belong to its descriptors, so opening and
  // closing the file here leaves them alone.
  Descriptor fd(open(path.c_str(), O_RDWR | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || st.st_size > kLargestFile) return 0;
  // Read, not mapped, while looking: a read past a shortened end is short.
  std::vector<unsigned char> content(static_cast<size_t>(st.st_size));
  const ssize_t got = pread(fd.get(), content.data(), content.size(), 0);
  if (got <= 0) return 0;
  int released = 0;
  for (size_t at = 0; at + sizeof(pthread_mutex_t) <= static_cast<size_t>(got); at += alignof(pthread_mutex_t)) {
    pthread_mutex_t copy;
    std::memcpy(&copy, content.data() + at, sizeof copy);
    const int holder = HolderOf(copy);
    if (holder != 0 && ThreadGone(holder) && ReleaseAt(fd.get(), static_cast<off_t>(at))) ++released;
  }
  return released;
}

std::vector<MutexRelease> LockFolderWarden::Look() {
  std::vector<MutexRelease> releases;
  std::error_code ec;
  std::map<std::string, int> still_held;
  for (const auto& entry : fs::directory_iterator(folder_, ec)) {
    const std::string name = entry.path().filename().string();
    // The engine's shared files: fb_lock_<id>, fb12_monitor_<id>, ... (a
    // dump it wrote for a post-mortem has a dot in its name).
    const bool shared_file = name.rfind("fb", 0) == 0 && name.find('.') == std::string::npos;
    if (!shared_file || !entry.is_regular_file(ec)) continue;
    const int holder = HeadHolder(entry.path().string());
    if (holder == 0) continue;
    const bool gone = ThreadGone(holder);
    const auto seen = live_holder_.find(name);
    if (!gone && (seen == live_holder_.end() || seen->second != holder)) {
      still_held[name] = holder;  // looked at again next time
      continue;
    }
    ReleaseTurn turn(folder_);
    if (!turn.held()) {
      still_held[name] = holder;
      continue;
    }
    const int released = ReleaseAbandonedMutexes(entry.path().string());
    if (released > 0) releases.push_back({name, KindOf(name), released, gone ? holder : 0});
  }
  live_holder_ = std::move(still_held);
  return releases;
}

namespace {

// The process's watch: one thread, stopped and joined at exit.
class WatchThread {
 public:
  static WatchThread& Get() {
    static WatchThread watch;
    return watch;
  }

  void Start(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (thread_.joinable()) return;
    thread_ = std::thread([this, folder] { Run(folder); });
  }

  void SetObserver(std::function<void(const MutexRelease&)> observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = std::move(observer);
  }

  ~WatchThread() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run(const std::string& folder) {
    LockFolderWarden warden(folder);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; })) {
      lock.unlock();
      const std::vector<MutexRelease> releases = warden.Look();
      lock.lock();
      for (const MutexRelease& release : releases) {
        if (observer_) observer_(release);
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::function<void(const MutexRelease&)> observer_;
  std::thread thread_;
};

}  // namespace

void WatchLockFolder(const std::string& folder) { WatchThread::Get().Start(folder); }

void SetMutexReleaseObserver(std::function<void(const MutexRelease&)> observer) {
  WatchThread::Get().SetObserver(std::move(observer));
}

#else  // not Linux: the engine there has no such files.

int ReleaseAbandonedMutexes(const std::string&) { return 0; }
std::vector<MutexRelease> LockFolderWarden::Look() { return {}; }
void WatchLockFolder(const std::string&) {}
void SetMutexReleaseObserver(std::function<void(const MutexRelease&)>) {}

#endif

}  // namespace dataworks
