// How often a delivery is tried and how long to wait between tries: by
// default three tries, the second one minute after the first and the third
// five minutes after the second. The delays are an option (tests make them
// short); a permanent refusal ends the tries at once.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/report-server/mailer/smtp_sender.h"

namespace mailer {

using Delay = std::chrono::milliseconds;

class RetryPolicy {
 public:
  RetryPolicy();  // three tries: waits of 60 s, then 300 s
  // One try more than there are delays; delays[i] comes before try i + 2.
  explicit RetryPolicy(std::vector<Delay> delays);

  // "60,300": the waits in seconds (fractions allowed, "0.05,0.1"), 1 to 9
  // of them, each at most a day. Raises vcl::Exception (Portuguese).
  static RetryPolicy Parse(const std::string& text);

  int Tries() const { return static_cast<int>(delays_.size()) + 1; }
  const std::vector<Delay>& Delays() const { return delays_; }

  // After try number `tries_made` (from 1) ended with `outcome`: how long to
  // wait before the next, or nothing when there is no next.
  std::optional<Delay> NextDelay(int tries_made, SendOutcome outcome) const;

 private:
  std::vector<Delay> delays_;
};

// Tries `send_once` as the policy says, waiting with `wait` between tries;
// `on_try` hears of every try with its number and whether it was the last.
// Gives the last try's result.
SendResult DeliverWithRetries(
    const std::function<SendResult()>& send_once, const RetryPolicy& policy,
    const std::function<void(Delay)>& wait,
    const std::function<void(const SendResult&, int try_number, bool last)>& on_try = {});

}  // namespace mailer
