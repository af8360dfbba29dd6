/*
 * Holds the waits between delivery tries, reads them from an option string, and runs the tries:
 * DeliverWithRetries asks NextDelay after each send, and NextDelay gives a wait only while the
 * outcome is temporary and tries remain.
 */
#include "host/report-server/mailer/retry_policy.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "host/vcl/exceptions.h"

namespace mailer {

namespace {

constexpr size_t kMostDelays = 9;
constexpr double kLongestDelaySeconds = 24 * 60 * 60;

Delay ParseDelay(const std::string& item, const std::string& text) {
  const char* begin = item.c_str();
  char* end = nullptr;
  // An empty item skips strtod and is refused; end is read only for a non-empty item.
  const double seconds = item.empty() ? -1 : std::strtod(begin, &end);
  // strtod would read 0x10 as 16 and 1e9 as a number: the letter check refuses hex, the day limit
  // refuses 1e9, and a trailing character such as ';' leaves end off the terminator.
  if (item.empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0 ||
      seconds > kLongestDelaySeconds || item.find_first_of("xXpP") != std::string::npos) {
    throw vcl::Exception("intervalos de nova tentativa inválidos: '" + text +
                         "'; use segundos separados por vírgula, como 60,300 (cada um até 86400)");
  }
  return Delay(static_cast<long long>(std::llround(seconds * 1000)));
}

}  // namespace

RetryPolicy::RetryPolicy() : delays_{Delay(60'000), Delay(300'000)} {}

RetryPolicy::RetryPolicy(std::vector<Delay> delays) : delays_(std::move(delays)) {}

RetryPolicy RetryPolicy::Parse(const std::string& text) {
  std::vector<Delay> delays;
  std::stringstream items(text);
  for (std::string item; std::getline(items, item, ',');) delays.push_back(ParseDelay(item, text));
  // getline yields no empty item after a final comma, so "60," would pass as "60" without the last
  // check.
  if (delays.empty() || delays.size() > kMostDelays || (!text.empty() && text.back() == ',')) {
    throw vcl::Exception("intervalos de nova tentativa inválidos: '" + text +
                         "'; dê de 1 a 9 intervalos em segundos, como 60,300");
  }
  return RetryPolicy(std::move(delays));
}

std::optional<Delay> RetryPolicy::NextDelay(int tries_made, SendOutcome outcome) const {
  if (outcome != SendOutcome::kTemporary || tries_made < 1 || tries_made >= Tries()) {
    return std::nullopt;
  }
  // tries_made is 1 to delays_.size() here, so the index stays in range; in the default policy try
  // 2 gives delays_[1], 300000 ms.
  return delays_[tries_made - 1];
}

SendResult DeliverWithRetries(
    const std::function<SendResult()>& send_once, const RetryPolicy& policy,
    const std::function<void(Delay)>& wait,
    const std::function<void(const SendResult&, int try_number, bool last)>& on_try) {
  for (int try_number = 1;; ++try_number) {
    SendResult result = send_once();
    const std::optional<Delay> delay = policy.NextDelay(try_number, result.outcome);
    if (on_try) on_try(result, try_number, !delay.has_value());
    if (!delay) return result;
    wait(*delay);
  }
}

}  // namespace mailer
