/*
 * Tests WorkerPool with tasks that block at a Gate: a full line holds back Enqueue, StopWaiting
 * releases it without losing tasks, Shutdown drains and later tasks run inline, and workers get
 * the requested stack.
 */
#include "host/report-server/http/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace reportserver {
namespace {

using namespace std::chrono_literals;

// A gate the tasks wait at until the test opens it.
class Gate {
 public:
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    open_cv_.wait(lock, [this] { return open_; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    open_cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable open_cv_;
  bool open_ = false;
};

// Waits (at most 10 s) until `done` holds.
template <class Condition>
bool Eventually(Condition done) {
  // Polls every 10 ms up to 1000 times, then checks once more so the result reflects the final
  // state.
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(10ms);
  return done();
}

TEST(WorkerPoolTest, AFullLineMakesTheAccepterWait) {
  // Two workers and a line of 3: five gated tasks fill both workers and the line exactly.
  WorkerPool pool(2, 3, 256 * 1024);
  Gate gate;
  std::atomic<int> ran{0};
  auto task = [&] {
    gate.Wait();
    ++ran;
  };
  for (int i = 0; i < 5; ++i) pool.Enqueue(task);  // 2 busy, 3 waiting
  ASSERT_TRUE(Eventually([&] { return pool.Busy() == 2; }));
  EXPECT_EQ(pool.Waiting(), 3u);

  auto sixth = std::async(std::launch::async, [&] { pool.Enqueue(task); });
  // 200 ms without return is taken as the sixth Enqueue being blocked on the full line.
  EXPECT_EQ(sixth.wait_for(200ms), std::future_status::timeout);
  EXPECT_EQ(pool.Waiting(), 3u);  // the line never grows past its limit

  gate.Open();
  EXPECT_EQ(sixth.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(Eventually([&] { return ran == 6; }));
}

TEST(WorkerPoolTest, StopWaitingFreesTheAccepter) {
  WorkerPool pool(1, 1, 0);
  Gate gate;
  std::atomic<int> ran{0};
  auto task = [&] {
    gate.Wait();
    ++ran;
  };
  pool.Enqueue(task);
  ASSERT_TRUE(Eventually([&] { return pool.Busy() == 1; }));
  pool.Enqueue(task);
  // With one worker busy and one task queued, the line of 1 is full, so this third Enqueue blocks
  // until StopWaiting; it then joins the line, past its limit.
  auto third = std::async(std::launch::async, [&] { pool.Enqueue(task); });
  EXPECT_EQ(third.wait_for(100ms), std::future_status::timeout);
  pool.StopWaiting();
  EXPECT_EQ(third.wait_for(10s), std::future_status::ready);
  gate.Open();
  // Shutdown drains the line, so all three gated tasks run.
  pool.Shutdown();
  EXPECT_EQ(ran, 3);  // nothing accepted is dropped
}

TEST(WorkerPoolTest, ShutdownRunsWhatWaitsAndLaterTasksAtOnce) {
  std::atomic<int> ran{0};
  WorkerPool pool(2, 100, 0);
  for (int i = 0; i < 50; ++i) pool.Enqueue([&] { ++ran; });
  pool.Shutdown();
  EXPECT_EQ(ran, 50);
  pool.Enqueue([&] { ++ran; });
  EXPECT_EQ(ran, 51);
  pool.Shutdown();  // a second time is harmless
}

TEST(WorkerPoolTest, WorkersHaveTheStackAsked) {
  WorkerPool pool(1, 1, 512 * 1024);
  std::promise<size_t> stack;
  pool.Enqueue([&] {
    pthread_attr_t attr;
    size_t size = 0;
    // pthread_getattr_np is a GNU extension that reports the running thread's actual stack size.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    stack.set_value(size);
  });
  EXPECT_EQ(stack.get_future().get(), 512u * 1024);
}

}  // namespace
}  // namespace reportserver
