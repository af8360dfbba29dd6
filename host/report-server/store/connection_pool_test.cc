// The store's pool: never more connections than its bound, and a bounded
// wait for a free one that ends with a message saying so. (A record lock
// held by another process: portal_store_test.py.)
#include "host/report-server/store/connection_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "host/report-server/store/temp_store.h"

namespace reportserver::store {
namespace {

using Clock = std::chrono::steady_clock;

// Holds one of the store's connections, inside a write, until released.
class Holder {
 public:
  explicit Holder(Store& store) {
    std::promise<void> holding;
    auto held = holding.get_future();
    done_ = std::async(std::launch::async, [&store, this, holding = std::move(holding)]() mutable {
      store.Write([&](dataworks::TnWriteTransaction&) {
        holding.set_value();
        release_.get_future().wait();
      });
    });
    held.wait();
  }
  ~Holder() { Release(); }
  void Release() {
    if (released_) return;
    released_ = true;
    release_.set_value();
    done_.get();
  }

 private:
  std::promise<void> release_;
  std::future<void> done_;
  bool released_ = false;
};

TEST(ConnectionPoolTest, BoundsConnectionsAndWaitsForAFreeOneAtMostItsLimit) {
  PoolLimits limits;
  limits.size = 2;
  limits.wait_seconds = 1;
  TempStore store(limits);
  Holder first(*store), second(*store);
  PoolFigures figures = store->Pool();
  EXPECT_EQ(figures.size, 2);
  EXPECT_EQ(figures.open, 2);
  EXPECT_EQ(figures.in_use, 2);

  const auto start = Clock::now();
  try {
    store->Read("SELECT COUNT(*) AS N FROM ACCOUNTS");
    FAIL() << "read with every connection taken";
  } catch (const dataworks::TnWaitExpired& e) {
    EXPECT_STREQ(e.what(), "o armazenamento do portal está ocupado: nenhuma das 2 conexões ficou livre em 1 s");
  }
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));

  // A connection freed during the wait is taken, and no third one is made.
  auto read = std::async(std::launch::async, [&] { return store->Read("SELECT 1 AS N FROM RDB$DATABASE"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  first.Release();
  EXPECT_EQ(read.get()->Fields(0).AsInteger(), 1);
  figures = store->Pool();
  EXPECT_EQ(figures.open, 2);
  EXPECT_EQ(figures.in_use, 1);
  EXPECT_EQ(figures.waits, 2u);
  EXPECT_EQ(figures.waits_expired, 1u);
}

}  // namespace
}  // namespace reportserver::store
