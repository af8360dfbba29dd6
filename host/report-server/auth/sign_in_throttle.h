// The sign-in throttle: a password check is reserved in the store before the
// password is hashed and held until its outcome is recorded. A check is let
// through only while the failures recorded in the window plus the checks in
// flight stay under the limits (store/sign_in_attempts.h), so however many
// attempts arrive at once, on however many server instances sharing the
// store, at most `account` passwords are checked for an account and
// `address` from an address in the window.
#pragma once

#include <optional>
#include <string>

#include "host/report-server/store/audit.h"
#include "host/report-server/store/sign_in_attempts.h"

namespace reportserver::auth {

class SignInThrottle {
 public:
  SignInThrottle(store::Store& store, store::SignInLimits limits) : attempts_(store), limits_(limits) {}

  // A check in flight. Fail() records its failure; otherwise it is released
  // when destroyed (a store error then goes to the log: the reservation
  // lapses by itself within a minute).
  class Reservation {
   public:
    Reservation(store::SignInAttempts* attempts, std::string id) : attempts_(attempts), id_(std::move(id)) {}
    Reservation(Reservation&& other) noexcept : attempts_(other.attempts_), id_(std::move(other.id_)) {
      other.attempts_ = nullptr;
    }
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    Reservation& operator=(Reservation&&) = delete;
    ~Reservation();

    // Writes the failure row in place of the reservation, at once.
    void Fail(const store::AuditEntry& failure);

   private:
    store::SignInAttempts* attempts_;
    std::string id_;
  };

  // A reservation for one check at `now_ms`, or nothing when the limits are
  // reached. Raises when the store fails.
  std::optional<Reservation> Reserve(const std::string& user, const std::string& address, int64_t now_ms);

 private:
  store::SignInAttempts attempts_;
  const store::SignInLimits limits_;
};

}  // namespace reportserver::auth
