/*
 * Wraps the store's sign-in attempt reservations in a move-only object. Reserve asks the store for
 * an id under the limits. The holder then either calls Fail to turn the reservation into a failure
 * row, or lets it go out of scope, and the destructor releases it.
 */
#include "host/report-server/auth/sign_in_throttle.h"

#include <iostream>

#include "host/report-server/ops/log.h"

namespace reportserver::auth {

std::optional<SignInThrottle::Reservation> SignInThrottle::Reserve(const std::string& user,
                                                                    const std::string& address,
                                                                    int64_t now_ms) {
  auto id = attempts_.Reserve(user, address, limits_, now_ms);
  // No id means the store found the limits reached.
  if (!id) return std::nullopt;
  return Reservation(&attempts_, std::move(*id));
}

void SignInThrottle::Reservation::Fail(const store::AuditEntry& failure) {
  store::SignInAttempts* attempts = attempts_;
  // The pointer is cleared before the store call, so even if Fail throws, the destructor will not
  // also try to release the id.
  attempts_ = nullptr;
  attempts->Fail(id_, failure);
}

SignInThrottle::Reservation::~Reservation() {
  // A moved-from or failed reservation has a null pointer and owns nothing.
  if (!attempts_) return;
  // A destructor must not throw, so a store error here is only reported.
  try {
    attempts_->Release(id_);
  } catch (const std::exception& e) {
    // Counted until it lapses: the account waits a minute longer at most.
    if (LogStarted()) {
      LogEvent("sign-in-reservation-kept", {{"error", e.what()}});
    } else {
      // Before the log is started, the error goes to standard error instead.
      std::cerr << "report-server: reserva de entrada não removida: " << e.what() << std::endl;
    }
  }
}

}  // namespace reportserver::auth
