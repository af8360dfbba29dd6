// Reservations count with the recorded failures until released.
#include "host/report-server/auth/sign_in_throttle.h"

#include <gtest/gtest.h>

#include <vector>

namespace reportserver::auth {
namespace {

TEST(SignInThrottleTest, ChecksInFlightCountUntilReleased) {
  SignInThrottle throttle(5, 20);
  RecordedFailures recorded;
  auto read = [&] { return recorded; };
  std::vector<SignInThrottle::Reservation> held;
  for (int i = 0; i < 5; ++i) {
    auto reservation = throttle.Reserve("ana", "a" + std::to_string(i), read);
    ASSERT_TRUE(reservation);
    held.push_back(std::move(*reservation));
  }
  EXPECT_FALSE(throttle.Reserve("ana", "b", read));
  EXPECT_TRUE(throttle.Reserve("bia", "b", read));  // another account is not held up
  held.pop_back();
  EXPECT_TRUE(throttle.Reserve("ana", "b", read));
  recorded.account = 1;  // the released check was recorded as a failure
  EXPECT_FALSE(throttle.Reserve("ana", "b", read));
}

TEST(SignInThrottleTest, AnAddressIsBoundAcrossAccounts) {
  SignInThrottle throttle(5, 20);
  RecordedFailures recorded{0, 18};
  auto read = [&] { return recorded; };
  auto first = throttle.Reserve("u1", "10.0.0.1", read);
  auto second = throttle.Reserve("u2", "10.0.0.1", read);
  EXPECT_TRUE(first && second);
  EXPECT_FALSE(throttle.Reserve("u3", "10.0.0.1", read));
  EXPECT_TRUE(throttle.Reserve("u3", "10.0.0.2", read));
}

}  // namespace
}  // namespace reportserver::auth
