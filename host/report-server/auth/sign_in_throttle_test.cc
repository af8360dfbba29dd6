// Reservations count with the recorded failures until released, and a
// failed check counts as its failure row.
#include "host/report-server/auth/sign_in_throttle.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/report-server/store/temp_store.h"

namespace reportserver::auth {
namespace {

constexpr int64_t kNow = 1'800'000'000'000;

TEST(SignInThrottleTest, ChecksInFlightCountUntilReleasedAndFailuresAfterwards) {
  store::TempStore store;
  SignInThrottle throttle(*store, {5, 20});
  std::vector<SignInThrottle::Reservation> held;
  for (int i = 0; i < 5; ++i) {
    auto reservation = throttle.Reserve("ana", "a" + std::to_string(i), kNow);
    ASSERT_TRUE(reservation);
    held.push_back(std::move(*reservation));
  }
  EXPECT_FALSE(throttle.Reserve("ana", "b", kNow));
  EXPECT_TRUE(throttle.Reserve("bia", "b", kNow));  // another account is not held up
  held.pop_back();
  auto again = throttle.Reserve("ana", "b", kNow);
  ASSERT_TRUE(again);
  again->Fail({kNow, "ana", "b", "sign-in-failed", "ana", "senha incorreta"});
  EXPECT_FALSE(throttle.Reserve("ana", "b", kNow));  // the failure row holds the place
  EXPECT_EQ(store::AuditTrail(*store).FailuresOfUser("ana", 0), 1);
}

TEST(SignInThrottleTest, AnAddressIsBoundAcrossAccounts) {
  store::TempStore store;
  SignInThrottle throttle(*store, {5, 3});
  auto first = throttle.Reserve("u1", "10.0.0.1", kNow);
  auto second = throttle.Reserve("u2", "10.0.0.1", kNow);
  auto third = throttle.Reserve("u3", "10.0.0.1", kNow);
  EXPECT_TRUE(first && second && third);
  EXPECT_FALSE(throttle.Reserve("u4", "10.0.0.1", kNow));
  EXPECT_TRUE(throttle.Reserve("u4", "10.0.0.2", kNow));
}

}  // namespace
}  // namespace reportserver::auth
