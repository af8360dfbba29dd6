// Password checks reserved in the store, so that every server instance on
// one store keeps to the same sign-in limits. A reservation is written only
// while the failures recorded in the window plus the live reservations stay
// under the limits, for the account and for the address. The reserving
// transaction first updates a lock row for the account and one for the
// address (64 of each, chosen by a hash of the name), which serialises every
// writer that could cross the same limit, whichever process it runs in. A
// reservation is settled after the check: turned into its failure row in one
// transaction, or removed. One older than a minute is no longer counted (its
// instance was killed mid-check).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/report-server/store/audit.h"
#include "host/report-server/store/store.h"

namespace reportserver::store {

struct SignInLimits {
  int account = 5;   // failures within the window, per account
  int address = 20;  // failures within the window, per address
  int64_t window_ms = 15LL * 60 * 1000;
};

// How long a reservation counts before it is taken for abandoned.
inline constexpr int64_t kReservationLifeMs = 60 * 1000;

class SignInAttempts {
 public:
  explicit SignInAttempts(Store& store) : store_(store) {}

  // The id of a new reservation for one check at `now_ms`, or nothing when
  // the limits are reached. Raises when the store keeps refusing the
  // locks (other writers hold them for a long time) or fails.
  std::optional<std::string> Reserve(const std::string& user, const std::string& address,
                                     const SignInLimits& limits, int64_t now_ms);
  // Writes the check's failure row and removes its reservation, at once.
  void Fail(const std::string& id, const AuditEntry& failure);
  // Removes the reservation (the check succeeded, or never took place).
  void Release(const std::string& id);

 private:
  Store& store_;
};

}  // namespace reportserver::store
