/*
 * Runs queued tasks on a fixed set of pthreads sharing one mutex, a deque and two condition
 * variables: Enqueue pushes and signals task_ready_, a worker pops and signals room_, and Shutdown
 * sets a flag, wakes every waiter and joins. Workers empty the line before they exit.
 */
#include "host/report-server/http/worker_pool.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace reportserver {

namespace {

// Owns a pthread_attr_t for as long as the threads are being made.
class ThreadAttributes {
 public:
  explicit ThreadAttributes(size_t stack_bytes) {
    pthread_attr_init(&attr_);
    if (stack_bytes > 0) pthread_attr_setstacksize(&attr_, stack_bytes);
  }
  ~ThreadAttributes() { pthread_attr_destroy(&attr_); }
  const pthread_attr_t* get() const { return &attr_; }

 private:
  pthread_attr_t attr_;
};

}  // namespace

WorkerPool::WorkerPool(size_t workers, size_t waiting_limit, size_t stack_bytes)
    : waiting_limit_(waiting_limit) {
  ThreadAttributes attributes(stack_bytes);
  threads_.reserve(workers);
  for (size_t i = 0; i < workers; ++i) {
    pthread_t thread;
    const int error = pthread_create(&thread, attributes.get(), &WorkerPool::WorkerMain, this);
    if (error != 0) {
      // The constructor throws, so the destructor will not run; Shutdown joins the workers already
      // started before the exception leaves.
      Shutdown();
      throw std::runtime_error("não foi possível iniciar as " + std::to_string(workers) +
                               " linhas de atendimento do portal: " + std::strerror(error));
    }
    hosting::MutexLock lock(&mutex_);
    threads_.push_back(thread);
  }
}

WorkerPool::~WorkerPool() { Shutdown(); }

void* WorkerPool::WorkerMain(void* pool) {
  static_cast<WorkerPool*>(pool)->Work();
  return nullptr;
}

void WorkerPool::Work() {
  hosting::MutexLock lock(&mutex_);
  for (;;) {
    while (line_.empty() && !shutting_down_) task_ready_.Wait(mutex_);
    // Returns only when the line is empty and shutdown was asked, so tasks still queued at
    // Shutdown are run first.
    if (line_.empty()) return;  // shutting down, and nothing left
    std::function<void()> task = std::move(line_.front());
    line_.pop_front();
    // busy_ rises before the lock is dropped so Busy never misses a running task; one place in the
    // line is now free, so one waiting Enqueue is woken.
    ++busy_;
    room_.Signal();
    lock.Unlock();
    task();
    task = nullptr;  // what it holds goes before the worker counts as free
    lock.Lock();
    --busy_;
  }
}

void WorkerPool::Enqueue(std::function<void()> task) {
  hosting::MutexLock lock(&mutex_);
  while (line_.size() >= waiting_limit_ && !stop_waiting_ && !shutting_down_) room_.Wait(mutex_);
  if (shutting_down_) {
    // The workers may be gone already.
    lock.Unlock();
    // After shutdown the task runs on the caller's thread, so no task handed in is dropped.
    task();
    return;
  }
  line_.push_back(std::move(task));
  task_ready_.Signal();
}

void WorkerPool::StopWaiting() {
  hosting::MutexLock lock(&mutex_);
  stop_waiting_ = true;
  room_.SignalAll();
}

void WorkerPool::Shutdown() {
  std::vector<pthread_t> threads;
  {
    hosting::MutexLock lock(&mutex_);
    shutting_down_ = true;
    // Swapping the list out makes a second Shutdown join nothing; the joins happen outside the
    // lock because workers need it to finish.
    threads.swap(threads_);
    task_ready_.SignalAll();
    room_.SignalAll();
  }
  for (pthread_t thread : threads) pthread_join(thread, nullptr);
}

size_t WorkerPool::Waiting() const {
  hosting::MutexLock lock(&mutex_);
  return line_.size();
}

size_t WorkerPool::Busy() const {
  hosting::MutexLock lock(&mutex_);
  return busy_;
}

}  // namespace reportserver
