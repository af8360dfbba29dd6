// The store's pool: never more connections than its bound, a bounded wait
// for a free one, and a record lock waited for no longer than the lock
// time-out, each ending with a message naming what was waited for.
#include "host/report-server/store/connection_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "host/report-server/store/accounts.h"
#include "host/report-server/store/temp_store.h"

namespace reportserver::store {
namespace {

using Clock = std::chrono::steady_clock;

// Holds one of the store's connections, inside a write, until released.
class Holder {
 public:
  Holder(Store& store, const std::string& sql = "") {
    std::promise<void> holding;
    auto held = holding.get_future();
    done_ = std::async(std::launch::async, [&store, sql, this, holding = std::move(holding)]() mutable {
      store.Write([&](dataworks::TnWriteTransaction& t) {
        if (!sql.empty()) t.Execute(sql);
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

TEST(ConnectionPoolTest, ARecordLockedElsewhereEndsTheWriteWithTheNamedMessage) {
  PoolLimits limits;
  limits.engine.lock_seconds = 1;
  TempStore store(limits);
  Accounts(*store).Add({"ana", Role::kAdministrador, {"*"}, true, "hash"});
  Holder holder(*store, "UPDATE ACCOUNTS SET ACTIVE = 1 WHERE NAME = 'ana'");
  const auto start = Clock::now();
  try {
    Accounts(*store).SetPassword("ana", "other");
    FAIL() << "wrote a locked record";
  } catch (const dataworks::TnWaitExpired& e) {
    EXPECT_STREQ(e.what(),
                 "o armazenamento do portal não respondeu em 1 s: um registro seguia travado por outra transação");
  }
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(6));
  holder.Release();
  Accounts(*store).SetPassword("ana", "other");  // the lock gone, the write goes through
  EXPECT_EQ(Accounts(*store).Find("ana")->password_hash, "other");
}

}  // namespace
}  // namespace reportserver::store
