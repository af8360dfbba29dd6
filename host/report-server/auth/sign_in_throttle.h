// The sign-in throttle's reservations: a password check is reserved before
// the password is hashed and held until its outcome is in the audit trail.
// A new check is let through only while the failures the store has recorded
// in the window plus the checks in flight stay under the limits, and both
// are read under one lock, so however many attempts arrive at once, one
// process checks at most `account` passwords for an account and `address`
// from an address. Several processes on one store each reserve on their own:
// a burst spread over N of them is bounded by N times the limits, and once
// the failures are recorded every process refuses.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace reportserver::auth {

// Failures recorded in the window: for the account, and from the address.
struct RecordedFailures {
  int account = 0;
  int address = 0;
};

class SignInThrottle {
 public:
  SignInThrottle(int account_limit, int address_limit)
      : account_limit_(account_limit), address_limit_(address_limit) {}

  // A check in flight; released when destroyed.
  class Reservation {
   public:
    Reservation(SignInThrottle* throttle, std::string user, std::string address)
        : throttle_(throttle), user_(std::move(user)), address_(std::move(address)) {}
    Reservation(Reservation&& other) noexcept
        : throttle_(other.throttle_), user_(std::move(other.user_)), address_(std::move(other.address_)) {
      other.throttle_ = nullptr;
    }
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    Reservation& operator=(Reservation&&) = delete;
    ~Reservation() {
      if (throttle_) throttle_->Release(user_, address_);
    }

   private:
    SignInThrottle* throttle_;
    std::string user_;
    std::string address_;
  };

  // A reservation for one check, or nothing when the limits are reached.
  // `recorded` reads the store's failures; it runs under the throttle's lock.
  std::optional<Reservation> Reserve(const std::string& user, const std::string& address,
                                     const std::function<RecordedFailures()>& recorded);

 private:
  void Release(const std::string& user, const std::string& address);

  const int account_limit_;
  const int address_limit_;
  std::mutex mutex_;
  std::map<std::string, int> users_in_flight_;
  std::map<std::string, int> addresses_in_flight_;
};

}  // namespace reportserver::auth
