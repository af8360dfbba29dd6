/*
 * A thread waits on a condition variable until the deadline, and ends the process if the deadline
 * passes while the watchdog is not paused. Pause, Resume and the destructor change the flags and
 * the deadline under the mutex, then wake the thread.
 */
#include "host/hosting/watchdog.h"

#include <stdlib.h>

#include <cstdio>

namespace hosting {

Watchdog::Watchdog(std::chrono::milliseconds bound, std::string message, int code)
    : bound_(bound),
      message_(std::move(message) + "\n"),
      code_(code),
      deadline_(std::chrono::steady_clock::now() + bound),
      thread_([this] { Watch(); }) {}

Watchdog::~Watchdog() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void Watchdog::Pause() {
  std::lock_guard lock(mutex_);
  paused_ = true;
  changed_.notify_all();
}

void Watchdog::Resume() {
  std::lock_guard lock(mutex_);
  paused_ = false;
  // The full bound starts again from now, so time spent paused never counts.
  deadline_ = std::chrono::steady_clock::now() + bound_;
  changed_.notify_all();
}

void Watchdog::Watch() {
  std::unique_lock lock(mutex_);
  while (!ended_) {
    if (paused_) {
      changed_.wait(lock);
    } else if (changed_.wait_until(lock, deadline_) == std::cv_status::timeout && !paused_ && !ended_ &&
               std::chrono::steady_clock::now() >= deadline_) {
      std::fputs(message_.c_str(), stderr);
      std::fflush(stderr);
      // Not exit(): its clean-up would wait on the engine just the same.
      _Exit(code_);
    }
  }
}

}  // namespace hosting
