// How report-host and report-server are asked to stop: SIGTERM or SIGINT
// (the portal's cancel or time limit, a service manager, a Ctrl-C) is taken by a thread of its own with sigwait,
// never by a handler, so that whatever the signal arrives in (the database
// engine holding its shared locks, most of all) runs on; the thread only
// calls `on_stop`, which asks the run (or the server) to stop, and it
// unwinds as from any error, detaching from the database.
//
// BlockStopSignals() comes first in main, before any other thread starts, so
// that every thread inherits the signals blocked and none is ever
// interrupted by them. On Windows both do nothing: the console's Ctrl-C ends
// the program as it always did.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace hosting {

void BlockStopSignals();

// Ends the process with status `code`, `message` on standard error, unless
// it ends by itself within `grace`: a stop never waits for ever on a
// database that does not answer. Returns at once.
void ForceExitAfter(std::chrono::milliseconds grace, std::string message, int code);

class StopSignalThread {
 public:
  // `on_stop` runs on the signal thread, once per signal taken.
  explicit StopSignalThread(std::function<void()> on_stop);
  // Ends the thread (no signal is taken after) and joins it.
  ~StopSignalThread();
  StopSignalThread(const StopSignalThread&) = delete;
  StopSignalThread& operator=(const StopSignalThread&) = delete;

 private:
#if !defined(_WIN32)
  void Watch();

  std::function<void()> on_stop_;
  std::atomic<bool> closing_{false};
  std::thread thread_;
#endif
};

}  // namespace hosting
