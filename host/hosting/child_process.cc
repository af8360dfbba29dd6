#include "host/hosting/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hosting {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> Pointers(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void BecomeChild(const ChildLaunch& launch, pid_t parent, int err_fd, char** argv,
                              char** envp) {
  setpgid(0, 0);
  // A parent that is killed takes its children along (asked to stop): none
  // outlives it holding what it holds.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);
  int null_fd = open("/dev/null", O_RDONLY);
  dup2(null_fd, 0);
  dup2(launch.stdout_fd, 1);
  dup2(err_fd, 2);
  syscall(SYS_close_range, 3U, ~0U, 0U);
  signal(SIGPIPE, SIG_DFL);
  // A parent may ignore it to see its own writes fail; a child that passes
  // a file-size limit is ended by it, and so seen to have failed.
  signal(SIGXFSZ, SIG_DFL);
  // A parent may take its stop signals in a thread of its own; the child
  // must see them.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  rlimit file_size{};
  if (launch.lift_file_size_limit && getrlimit(RLIMIT_FSIZE, &file_size) == 0) {
    file_size.rlim_cur = file_size.rlim_max;
    setrlimit(RLIMIT_FSIZE, &file_size);
  }
  execve(argv[0], argv, envp);
  _exit(127);
}

int OpenErrorFile(const ChildLaunch& launch) {
  const auto mode = static_cast<mode_t>(launch.stderr_mode);
  int err_fd = open(launch.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (err_fd >= 0 && fchmod(err_fd, mode) != 0) {
    close(err_fd);
    return -1;
  }
  return err_fd;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const ChildLaunch& launch) {
  if (launch.arguments.empty()) return nullptr;
  std::vector<char*> argv = Pointers(launch.arguments);
  std::vector<char*> envp = Pointers(launch.environment);
  const int err_fd = OpenErrorFile(launch);
  if (err_fd < 0) return nullptr;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) BecomeChild(launch, parent, err_fd, argv.data(), envp.data());
  close(err_fd);
  if (pid < 0) return nullptr;
  setpgid(pid, pid);  // set here too: no race with a kill of the group
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid));
}

ChildProcess::ChildProcess(pid_t pid) : pid_(pid) {
#ifdef SYS_pidfd_open
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#endif
}

ChildProcess::~ChildProcess() {
  if (!reaped_) {
    KillGroup();
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (pidfd_ >= 0) close(pidfd_);
}

void ChildProcess::Reap(int status) {
  reaped_ = true;
  status_ = status;
}

bool ChildProcess::Ended() {
  if (reaped_) return true;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  Reap(status);
  return true;
}

void ChildProcess::AwaitExit(std::chrono::milliseconds most) const {
  if (pidfd_ < 0) {
    usleep(static_cast<useconds_t>(most.count() * 1000));
    return;
  }
  pollfd ended{pidfd_, POLLIN, 0};
  poll(&ended, 1, static_cast<int>(most.count()));
}

void ChildProcess::Stop(std::chrono::milliseconds grace, int drain_fd) {
  if (reaped_) return;
  kill(-pid_, SIGTERM);
  kill(pid_, SIGTERM);
  const auto deadline = Clock::now() + grace;
  std::vector<char> discarded(1 << 16);
  while (Clock::now() < deadline) {
    if (Ended()) return;
    pollfd fd{drain_fd, POLLIN, 0};
    if (drain_fd < 0 || poll(&fd, 1, 20) <= 0) {
      if (drain_fd < 0) usleep(20000);
      continue;
    }
    if (read(drain_fd, discarded.data(), discarded.size()) <= 0) drain_fd = -1;
  }
  KillGroup();
  int status = 0;
  waitpid(pid_, &status, 0);
  Reap(status);
}

void ChildProcess::KillGroup() const {
  kill(-pid_, SIGKILL);
  if (!reaped_) kill(pid_, SIGKILL);
}

ChildEnd ChildProcess::End() const {
  if (WIFSIGNALED(status_)) return {true, WTERMSIG(status_)};
  return {false, WEXITSTATUS(status_)};
}

}  // namespace hosting
