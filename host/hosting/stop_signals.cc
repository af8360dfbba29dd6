#include "host/hosting/stop_signals.h"

#include <stdlib.h>

#if !defined(_WIN32)
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

#include <cstdio>

namespace hosting {

void ForceExitAfter(std::chrono::milliseconds grace, std::string message, int code) {
  std::thread([grace, message = std::move(message) + "\n", code] {
    std::this_thread::sleep_for(grace);
    std::fputs(message.c_str(), stderr);
    std::fflush(stderr);
    // Not exit(): its clean-up would wait on the engine just the same.
    _Exit(code);
  }).detach();
}

#if defined(_WIN32)

void BlockStopSignals() {}

StopSignalThread::StopSignalThread(std::function<void()>) {}

StopSignalThread::~StopSignalThread() = default;

#else

namespace {

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  return signals;
}

}  // namespace

void BlockStopSignals() {
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

StopSignalThread::StopSignalThread(std::function<void()> on_stop)
    : on_stop_(std::move(on_stop)), thread_([this] { Watch(); }) {}

StopSignalThread::~StopSignalThread() {
  closing_ = true;
  // Wakes the thread's sigwait: SIGTERM is blocked everywhere, so this one
  // waits for that thread alone.
  pthread_kill(thread_.native_handle(), SIGTERM);
  thread_.join();
}

void StopSignalThread::Watch() {
  const sigset_t signals = StopSignals();
  for (;;) {
    int signal = 0;
    if (sigwait(&signals, &signal) != 0) continue;
    if (closing_) return;
    on_stop_();
  }
}

#endif

}  // namespace hosting
