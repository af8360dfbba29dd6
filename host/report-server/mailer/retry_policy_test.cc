/*
 * Checks the default policy, what Parse accepts and refuses, and DeliverWithRetries against a
 * scripted sender whose waits are recorded instead of slept.
 */
#include "host/report-server/mailer/retry_policy.h"

#include <gtest/gtest.h>

#include "host/vcl/exceptions.h"

namespace mailer {
namespace {

using std::chrono::milliseconds;

TEST(RetryPolicyTest, ThreeTriesWithGrowingDelaysByDefault) {
  const RetryPolicy policy;
  EXPECT_EQ(policy.Tries(), 3);
  EXPECT_EQ(policy.NextDelay(1, SendOutcome::kTemporary), milliseconds(60'000));
  EXPECT_EQ(policy.NextDelay(2, SendOutcome::kTemporary), milliseconds(300'000));
  EXPECT_EQ(policy.NextDelay(3, SendOutcome::kTemporary), std::nullopt);
  EXPECT_EQ(policy.NextDelay(1, SendOutcome::kPermanent), std::nullopt);
  EXPECT_EQ(policy.NextDelay(1, SendOutcome::kSent), std::nullopt);
}

TEST(RetryPolicyTest, ParsesTheOptionAndRefusesWhatIsNotADelayList) {
  EXPECT_EQ(RetryPolicy::Parse("0.05,0.1").Delays(),
            (std::vector<milliseconds>{milliseconds(50), milliseconds(100)}));
  // strtod skips the space before 300, so spaces after commas pass; three delays make four tries.
  EXPECT_EQ(RetryPolicy::Parse("60, 300,900").Tries(), 4);
  // A zero wait is allowed.
  EXPECT_EQ(RetryPolicy::Parse("0").Tries(), 2);
  for (const char* bad : {"", ",", "60,", ",60", "-1", "abc", "60;300", "1e9", "nan", "inf",
                          "0x10", "86401", "1,1,1,1,1,1,1,1,1,1"}) {
    SCOPED_TRACE(bad);
    try {
      RetryPolicy::Parse(bad);
      ADD_FAILURE() << "accepted";
    } catch (const vcl::Exception& e) {
      EXPECT_NE(e.Message().find("intervalos de nova tentativa inválidos"), std::string::npos);
    }
  }
}

// A sender answering from a script, and a clock that only records.
struct Script {
  std::vector<SendOutcome> outcomes;
  int tries = 0;
  SendResult Next() {
    // Once the script runs out, its last outcome repeats, so a single kTemporary keeps failing
    // until the policy stops.
    return {"x@a.com", outcomes[std::min<size_t>(tries++, outcomes.size() - 1)], "detalhe"};
  }
};

TEST(RetryPolicyTest, DeliveryTriesUntilSentRefusedOrOutOfTries) {
  const RetryPolicy policy({milliseconds(10), milliseconds(20)});
  const struct {
    std::vector<SendOutcome> outcomes;
    SendOutcome final_outcome;
    int tries;
    std::vector<milliseconds> waits;
  } cases[] = {
      {{SendOutcome::kSent}, SendOutcome::kSent, 1, {}},
      {{SendOutcome::kTemporary, SendOutcome::kSent}, SendOutcome::kSent, 2, {milliseconds(10)}},
      {{SendOutcome::kPermanent}, SendOutcome::kPermanent, 1, {}},
      {{SendOutcome::kTemporary, SendOutcome::kPermanent}, SendOutcome::kPermanent, 2,
       {milliseconds(10)}},
      {{SendOutcome::kTemporary}, SendOutcome::kTemporary, 3, {milliseconds(10), milliseconds(20)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tries);
    Script script{c.outcomes};
    std::vector<milliseconds> waits;
    std::vector<std::pair<int, bool>> reported;
    const SendResult result = DeliverWithRetries(
        [&] { return script.Next(); }, policy, [&](Delay d) { waits.push_back(d); },
        [&](const SendResult&, int number, bool last) { reported.emplace_back(number, last); });
    EXPECT_EQ(result.outcome, c.final_outcome);
    EXPECT_EQ(script.tries, c.tries);
    EXPECT_EQ(waits, c.waits);
    // on_try must hear every try, numbered from 1, with last set only on the final one.
    ASSERT_EQ(reported.size(), static_cast<size_t>(c.tries));
    for (int i = 0; i < c.tries; ++i) {
      EXPECT_EQ(reported[i], std::make_pair(i + 1, i + 1 == c.tries));
    }
  }
}

}  // namespace
}  // namespace mailer
