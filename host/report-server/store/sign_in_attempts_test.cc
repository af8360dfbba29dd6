// Reservations made through separate connections to one store (as separate
// server instances make them) keep to one set of limits.
#include "host/report-server/store/sign_in_attempts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host/report-server/store/temp_store.h"

namespace reportserver::store {
namespace {

constexpr int64_t kNow = 1'800'000'000'000;

TEST(SignInAttemptsTest, TwoStoresReservingAtOnceKeepToOneLimit) {
  TempStore temp;
  std::unique_ptr<Store> other = Store::Open(temp.Path());
  std::atomic<int> reserved = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&, i] {
      SignInAttempts attempts(i % 2 ? *other : *temp);
      for (int j = 0; j < 3; ++j) {
        if (attempts.Reserve("ana", "10.0.0." + std::to_string(i), {5, 20}, kNow)) ++reserved;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(reserved, 5);
  auto rows = temp->Read("SELECT COUNT(*) FROM SIGN_IN_RESERVATIONS WHERE USER_NAME = 'ana'");
  EXPECT_EQ(rows->Fields(0).AsInteger(), 5);
}

TEST(SignInAttemptsTest, FailuresInTheWindowAndLiveReservationsCount) {
  TempStore temp;
  SignInAttempts attempts(*temp);
  const SignInLimits limits{2, 20, 1000};
  auto first = attempts.Reserve("ana", "a", limits, kNow);
  ASSERT_TRUE(first);
  attempts.Fail(*first, {kNow, "ana", "a", "sign-in-failed", "ana", "senha incorreta"});
  ASSERT_TRUE(attempts.Reserve("ana", "a", limits, kNow));
  EXPECT_FALSE(attempts.Reserve("ana", "a", limits, kNow));
  // The failure leaves the window; the reservation left by a killed
  // instance stops counting a minute later.
  EXPECT_TRUE(attempts.Reserve("ana", "a", limits, kNow + 1001));
  auto late = attempts.Reserve("ana", "a", limits, kNow + kReservationLifeMs + 1);
  ASSERT_TRUE(late);
  attempts.Release(*late);
  EXPECT_EQ(AuditTrail(*temp).FailuresOfUser("ana", 0), 1);
}

}  // namespace
}  // namespace reportserver::store
