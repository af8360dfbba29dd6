// A bound on a one-shot command's whole run: when the work it guards goes
// past `bound`, the process ends with `message` on standard error and exit
// status `code`. For waits that cannot all be bounded from inside, such as a
// page of a database that another process holds and no longer gives up.
// Paused while a person is asked for something (a password), the bound
// starting afresh when resumed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace hosting {

class Watchdog {
 public:
  Watchdog(std::chrono::milliseconds bound, std::string message, int code);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  void Pause();
  void Resume();
  // Runs `work` paused; the bound starts afresh after it.
  template <class Work>
  auto PausedWhile(Work work) {
    Pause();
    struct Resumed {
      Watchdog* dog;
      ~Resumed() { dog->Resume(); }
    } resumed{this};
    return work();
  }

 private:
  void Watch();

  const std::chrono::milliseconds bound_;
  const std::string message_;
  const int code_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool paused_ = false;
  bool ended_ = false;
  std::chrono::steady_clock::time_point deadline_;
  std::thread thread_;
};

}  // namespace hosting
