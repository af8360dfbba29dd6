// The threads that serve the portal's connections: a fixed number of
// workers, each serving one connection at a time, and a bounded line of
// accepted connections waiting for one. When the line is full, Enqueue
// blocks the thread that accepts, so that further connections wait in the
// kernel's listen backlog instead of piling up here: what the server holds
// never grows without end, however many clients come.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

#include "host/hosting/mutex.h"

namespace reportserver {

class WorkerPool {
 public:
  // Starts `workers` threads of `stack_bytes` of stack each (0: the
  // system's default). Throws std::runtime_error when they cannot start.
  WorkerPool(size_t workers, size_t waiting_limit, size_t stack_bytes);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();  // Shutdown()

  // Hands `task` to a free worker, or to the line; waits while the line
  // holds `waiting_limit` tasks (unless StopWaiting was called).
  void Enqueue(std::function<void()> task);

  // From now on Enqueue never waits: the server is stopping, and the thread
  // that accepts must get back to see it.
  void StopWaiting();

  // Runs what is in the line, then ends the workers. Later tasks run at once
  // on the caller's thread. Safe to call more than once.
  void Shutdown();

  size_t Waiting() const;
  size_t Busy() const;

 private:
  static void* WorkerMain(void* pool);
  void Work();

  const size_t waiting_limit_;
  mutable hosting::Mutex mutex_;
  hosting::CondVar task_ready_;  // a task in the line, or shutting down
  hosting::CondVar room_;        // room in the line, or no more waiting
  std::deque<std::function<void()>> line_ GUARDED_BY(mutex_);
  size_t busy_ GUARDED_BY(mutex_) = 0;
  bool stop_waiting_ GUARDED_BY(mutex_) = false;
  bool shutting_down_ GUARDED_BY(mutex_) = false;
  std::vector<pthread_t> threads_ GUARDED_BY(mutex_);
};

}  // namespace reportserver
