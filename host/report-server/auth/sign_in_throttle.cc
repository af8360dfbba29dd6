#include "host/report-server/auth/sign_in_throttle.h"

namespace reportserver::auth {

namespace {

int InFlight(const std::map<std::string, int>& counts, const std::string& key) {
  auto found = counts.find(key);
  return found == counts.end() ? 0 : found->second;
}

void Decrement(std::map<std::string, int>& counts, const std::string& key) {
  auto found = counts.find(key);
  if (found != counts.end() && --found->second <= 0) counts.erase(found);
}

}  // namespace

std::optional<SignInThrottle::Reservation> SignInThrottle::Reserve(
    const std::string& user, const std::string& address, const std::function<RecordedFailures()>& recorded) {
  std::lock_guard<std::mutex> lock(mutex_);
  const RecordedFailures failures = recorded();
  if (failures.account + InFlight(users_in_flight_, user) >= account_limit_ ||
      failures.address + InFlight(addresses_in_flight_, address) >= address_limit_) {
    return std::nullopt;
  }
  ++users_in_flight_[user];
  ++addresses_in_flight_[address];
  return Reservation(this, user, address);
}

void SignInThrottle::Release(const std::string& user, const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  Decrement(users_in_flight_, user);
  Decrement(addresses_in_flight_, address);
}

}  // namespace reportserver::auth
