// A child program run under supervision (POSIX only; not built for
// Windows). It starts in a process group of its own, standard input from
// /dev/null, standard output to a given descriptor, standard error to a
// file, every other descriptor closed, and is asked to stop (SIGTERM) when
// this process dies. Stopping it asks its group first and kills the group
// once a grace is over; whatever way it ends, it is reaped, and its object
// going kills and reaps what is left of it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace hosting {

struct ChildLaunch {
  std::vector<std::string> arguments;    // the program's path first
  std::vector<std::string> environment;  // NAME=value each
  int stdout_fd = -1;                    // the child's standard output
  std::filesystem::path stderr_path;     // made (or emptied) for its standard error
  unsigned stderr_mode = 0600;           // that file's permissions
  // The soft file-size limit raised to the hard one: for a child whose
  // files are not bounded by that limit (see the runner).
  bool lift_file_size_limit = false;
};

// How a child ended.
struct ChildEnd {
  bool signalled = false;  // killed by a signal
  int code = 0;            // its exit status, or the signal's number
};

class ChildProcess {
 public:
  // The child started, or null when it could not be (its standard error
  // file could not be made, or no process could be made).
  static std::unique_ptr<ChildProcess> Start(const ChildLaunch& launch);
  // Kills the group and reaps the child when it has not been reaped yet.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }

  // Whether the child has ended (it is reaped then), without waiting.
  bool Ended();
  // Returns when the child has ended or `most` has passed, without reaping
  // it. A child whose output has closed is most often in the middle of
  // exiting: where the system can tell (a pidfd), the wait ends as soon as
  // it has, rather than after a fixed sleep.
  void AwaitExit(std::chrono::milliseconds most) const;
  // Asks the child's group to stop (SIGTERM), reading away whatever the
  // child still writes to `drain_fd` (-1: none) so that it never blocks on a
  // full pipe, and kills the group when `grace` is over. The child is reaped.
  void Stop(std::chrono::milliseconds grace, int drain_fd);
  // Kills what is left of the child's group (SIGKILL): what the child
  // started goes with it.
  void KillGroup() const;
  // How it ended; meaningful once Ended() or Stop() has reaped it.
  ChildEnd End() const;

 private:
  explicit ChildProcess(pid_t pid);
  void Reap(int status);

  const pid_t pid_;
  int pidfd_ = -1;  // -1: no pidfd on this system, and AwaitExit sleeps
  bool reaped_ = false;
  int status_ = 0;  // the wait status, once reaped
};

}  // namespace hosting
