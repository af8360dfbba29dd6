// Signing in, sessions and their expiry, throttling, keys and open mode, on a
// store with a clock the test moves.
#include "host/report-server/auth/access.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "host/report-server/auth/password.h"
#include "host/report-server/store/temp_store.h"

namespace reportserver::auth {
namespace {

using Outcome = SignInResult::Outcome;
constexpr int64_t kMinute = 60 * 1000;
constexpr int64_t kHour = 60 * kMinute;
constexpr char kPassword[] = "senha-da-ana-1";

class AccessTest : public ::testing::Test {
 protected:
  AccessTest() {
    // Access copies options_, but the lambda still reads the fixture's now_, so a test moves every
    // clock by adding to now_.
    options_.now = [this] { return now_; };
    store::Accounts accounts(*store_);
    // The accounts are added through a separate Accounts on the same store before Access exists.
    accounts.Add({"ana", store::Role::kAtendente, {"2"}, true, HashPassword(kPassword)});
    accounts.Add({"root", store::Role::kAdministrador, {"*"}, true, HashPassword(kPassword)});
    access_ = std::make_unique<Access>(*store_, options_);
  }

  int Actions(const std::string& action) {
    int count = 0;
    // Counts the trail entries with this action code since time zero.
    for (const auto& entry : access_->Audit().Since(0)) count += entry.action == action;
    return count;
  }

  store::TempStore store_;
  int64_t now_ = 1000 * kHour;
  AccessOptions options_;
  std::unique_ptr<Access> access_;
};

TEST_F(AccessTest, SignInGivesANewSessionThatSignOutEnds) {
  SignInResult first = access_->SignIn("ana", kPassword, "10.0.0.1");
  ASSERT_EQ(first.outcome, Outcome::kSignedIn);
  EXPECT_EQ(first.caller.user, "ana");
  EXPECT_EQ(first.caller.offices, store::Offices{"2"});
  SignInResult second = access_->SignIn("ana", kPassword, "10.0.0.1");
  EXPECT_NE(first.session_id, second.session_id);
  auto caller = access_->FromSession(first.session_id);
  ASSERT_TRUE(caller);
  EXPECT_EQ(caller->role, store::Role::kAtendente);
  access_->SignOut(*caller, "10.0.0.1");
  EXPECT_FALSE(access_->FromSession(first.session_id));
  EXPECT_TRUE(access_->FromSession(second.session_id));
  // FromSession hashes what it is given, so a digest hashed again matches no session.
  EXPECT_FALSE(access_->FromSession(first.caller.session_digest));  // the digest is no id
  EXPECT_FALSE(access_->FromSession(""));
  EXPECT_EQ(Actions("sign-in"), 2);
  EXPECT_EQ(Actions("sign-out"), 1);
}

TEST_F(AccessTest, SessionsExpireWhenIdleOrOld) {
  const std::string id = access_->SignIn("ana", kPassword, "a").session_id;
  // Used every 7 hours: idle never runs out, but 24 hours end it anyway.
  for (int i = 0; i < 3; ++i) {
    // Seen at T+7h, T+14h and T+21h: each gap is under the 8h idle limit and each time under 24h
    // from the start.
    now_ += 7 * kHour;
    EXPECT_TRUE(access_->FromSession(id)) << i;
  }
  // T+25h: idle is only 4h, but the 24h absolute limit has passed.
  now_ += 4 * kHour;
  EXPECT_FALSE(access_->FromSession(id));

  const std::string idle = access_->SignIn("ana", kPassword, "a").session_id;
  // One millisecond past idle_ms is enough.
  now_ += 8 * kHour + 1;
  EXPECT_FALSE(access_->FromSession(idle));
}

TEST_F(AccessTest, ANewPasswordEndsTheSessionsAndKeysOfTheOldOne) {
  SignInResult signed_in = access_->SignIn("ana", kPassword, "a");
  const std::string before = signed_in.session_id;
  NewKey key = access_->CreateKey(signed_in.caller, "a");
  store::Accounts(*store_).SetPassword("ana", HashPassword("senha-nova-da-ana"));
  EXPECT_FALSE(access_->FromSession(before));
  EXPECT_FALSE(access_->FromKey(key.key));
  EXPECT_TRUE(access_->KeysOf(signed_in.caller).empty());
  EXPECT_EQ(access_->SignIn("ana", kPassword, "a").outcome, Outcome::kRefused);
  EXPECT_TRUE(access_->FromSession(access_->SignIn("ana", "senha-nova-da-ana", "a").session_id));
}

TEST_F(AccessTest, DisablingAnAccountEndsItsSessionsAndKeys) {
  SignInResult signed_in = access_->SignIn("ana", kPassword, "a");
  NewKey key = access_->CreateKey(signed_in.caller, "a");
  store::Accounts(*store_).Disable("ana");
  EXPECT_FALSE(access_->FromSession(signed_in.session_id));
  EXPECT_FALSE(access_->FromKey(key.key));
  EXPECT_EQ(access_->SignIn("ana", kPassword, "a").outcome, Outcome::kRefused);
}

TEST_F(AccessTest, FiveFailuresForAnAccountMakeEvenTheRightPasswordWait) {
  for (int i = 0; i < 5; ++i) {
    // Five different addresses keep the address count at 5 of 20, so only the account limit
    // applies.
    EXPECT_EQ(access_->SignIn("ana", "errada-errada", "10.0.0." + std::to_string(i)).outcome,
              Outcome::kRefused);
  }
  // The right password is still throttled, while root from the same address signs in.
  EXPECT_EQ(access_->SignIn("ana", kPassword, "10.0.0.9").outcome, Outcome::kThrottled);
  EXPECT_EQ(access_->SignIn("root", kPassword, "10.0.0.9").outcome, Outcome::kSignedIn);
  now_ += 15 * kMinute + 1;
  EXPECT_EQ(access_->SignIn("ana", kPassword, "10.0.0.9").outcome, Outcome::kSignedIn);
  // Five refusals and the throttled attempt: 6.
  EXPECT_EQ(Actions("sign-in-failed"), 6);
}

TEST_F(AccessTest, ParallelGuessesCheckNoMoreThanTheLimit) {
  std::vector<std::thread> guesses;
  std::atomic<int> refused = 0;
  std::atomic<int> throttled = 0;
  for (int i = 0; i < 40; ++i) {
    guesses.emplace_back([&] {
      const Outcome outcome = access_->SignIn("ana", "errada-errada", "10.0.0.7").outcome;
      (outcome == Outcome::kRefused ? refused : throttled)++;
    });
  }
  for (auto& guess : guesses) guess.join();
  // Reserve holds a slot until the outcome is recorded, so at most five of the 40 concurrent
  // guesses reach the password check.
  EXPECT_LE(refused, 5);
  EXPECT_EQ(refused + throttled, 40);
  // The account waits even from a fresh address.
  EXPECT_EQ(access_->SignIn("ana", kPassword, "10.0.0.8").outcome, Outcome::kThrottled);
}

TEST_F(AccessTest, TwentyFailuresFromAnAddressMakeItWait) {
  for (int i = 0; i < 20; ++i) {
    // Twenty unknown names from one address fill its limit of 20 without touching any account's
    // count.
    EXPECT_EQ(access_->SignIn("nobody" + std::to_string(i), "x", "10.0.0.1").outcome,
              Outcome::kRefused);
  }
  EXPECT_EQ(access_->SignIn("root", kPassword, "10.0.0.1").outcome, Outcome::kThrottled);
  EXPECT_EQ(access_->SignIn("root", kPassword, "10.0.0.2").outcome, Outcome::kSignedIn);
}

TEST_F(AccessTest, KeysActAsTheirOwnerUntilRevokedByOwnerOrAdministrator) {
  Caller ana = access_->SignIn("ana", kPassword, "a").caller;
  Caller root = access_->SignIn("root", kPassword, "a").caller;
  NewKey mine = access_->CreateKey(ana, "a");
  NewKey other = access_->CreateKey(ana, "a");
  EXPECT_EQ(access_->FromKey(mine.key)->user, "ana");
  EXPECT_FALSE(access_->FromKey(mine.id));
  // Each lists with when it was made and last used (never, for the other).
  std::map<std::string, store::KeyRecord> listed;
  for (const auto& key : access_->KeysOf(ana)) listed[key.id] = key;
  ASSERT_EQ(listed.size(), 2u);
  // FromKey marked this never-used key at now_ on its first use.
  EXPECT_EQ(listed[mine.id].last_used_ms, std::optional<int64_t>(now_));
  EXPECT_EQ(listed[other.id].last_used_ms, std::nullopt);
  EXPECT_EQ(listed[other.id].created_ms, now_);
  NewKey roots = access_->CreateKey(root, "a");
  EXPECT_EQ(access_->RevokeKey(ana, roots.id, "a"), KeyRevocation::kForbidden);
  EXPECT_TRUE(access_->FromKey(roots.key));
  EXPECT_EQ(access_->RevokeKey(ana, mine.id, "a"), KeyRevocation::kRevoked);
  EXPECT_FALSE(access_->FromKey(mine.key));
  EXPECT_EQ(access_->RevokeKey(root, other.id, "a"), KeyRevocation::kRevoked);
  EXPECT_FALSE(access_->FromKey(other.key));
  EXPECT_EQ(access_->RevokeKey(root, "ffff", "a"), KeyRevocation::kUnknown);
  // Three creations, one refusal and two revocations; the unknown id records nothing.
  EXPECT_EQ(Actions("key"), 6);
}

TEST(OpenModeTest, OnlyWithoutActiveAccountsAndOnlyWhereAllowed) {
  store::TempStore store;
  // Default options allow open mode, and a new store has no accounts.
  EXPECT_EQ(Access(*store).OpenModeCaller()->role, store::Role::kAdministrador);
  AccessOptions network;
  network.open_mode_allowed = false;
  EXPECT_FALSE(Access(*store, network).OpenModeCaller());
  store::Accounts(*store).Add({"ana", store::Role::kAtendente, {"*"}, true, "h"});
  EXPECT_FALSE(Access(*store).OpenModeCaller());
  store::Accounts(*store).Disable("ana");
  // A store whose only account is disabled counts as having none active.
  EXPECT_TRUE(Access(*store).OpenModeCaller());
}

}  // namespace
}  // namespace reportserver::auth
