// The embedded engine keeps each database's lock table, and its other shared
// state, in files of its lock folder (fb_lock_<id>, ...), guarded by
// process-shared mutexes that live inside those files. Debian's engine makes
// them without the robust attribute, so a process killed while it holds one
// (SIGKILL, the OOM killer) leaves it locked for good: every other process
// on that database then waits inside the engine for ever, new ones too. The
// engine is written to recover once it gets such a mutex (it finds the dead
// holder marked in the table and finishes or drops its work, as it does
// where mutexes are robust); only the release is missing.
//
// The warden makes that release. Once a second it reads the mutex at the
// head of each file of the lock folder. When that one is held by a thread
// that no longer exists, or by the same live thread at two looks in a row
// (a holder stuck behind another mutex of the file, say the wake-up event
// of a process that died posting it), it looks through the whole file for
// mutexes held by threads that no longer exist and unlocks them. A thread
// is gone when the system no longer knows its id; a killed process not yet
// reaped still counts as alive, so its parent must reap it promptly.
//
// Releases are made by one process at a time (an exclusive lock on the
// file agency-lock-warden in the folder), each for a holder found gone while
// that lock is held, so a mutex released and taken again by a live thread is
// never released twice.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace dataworks {

// What one release did: the file (its name in the lock folder) and its kind
// (the name without the database's number: fb_lock, fb12_monitor, ...), how
// many mutexes were unlocked in it, and the gone thread that held its head
// mutex (0 when that one was held by a live thread).
struct MutexRelease {
  std::string file;
  std::string kind;
  int released = 0;
  int head_holder = 0;
};

// Unlocks every process-shared mutex in the file `path` whose holding thread
// no longer exists; returns how many. Nothing is done (0) to a file that
// cannot be opened for writing, or on a system other than Linux.
int ReleaseAbandonedMutexes(const std::string& path);

// One folder's watch, a look at a time (the thread below calls Look once a
// second). Not thread-safe: one caller.
class LockFolderWarden {
 public:
  explicit LockFolderWarden(std::string folder) : folder_(std::move(folder)) {}

  // Looks at every file of the folder once, releasing what the rules above
  // say; returns the releases made.
  std::vector<MutexRelease> Look();

 private:
  std::string folder_;
  std::map<std::string, int> live_holder_;  // file -> live thread seen holding its head
};

// Starts, once per process, a thread that watches `folder` (Look once a
// second) until the process exits; a later call with another folder is
// ignored. `observer`, when given, hears of each release (from that thread).
void WatchLockFolder(const std::string& folder);
void SetMutexReleaseObserver(std::function<void(const MutexRelease&)> observer);

}  // namespace dataworks
