// Why the portal says no to what a person asked, in its own words: what kind
// of no it is and the Portuguese sentence the person reads. The rooms that
// decide (runs, forms, scheduler, store) say no with a Refusal; only the
// routes (http/refusal_status.h) turn its kind into an HTTP status, in one
// place.
#pragma once

#include <stdexcept>
#include <string>

namespace reportserver {

enum class RefusalKind {
  kInvalid,         // what was sent cannot be taken as it is
  kNotAllowed,      // the caller may not do this
  kNotFound,        // what was named does not exist (for the caller)
  kConflict,        // not in this state (a run not finished, say)
  kGone,            // it existed and is no longer kept
  kTooMany,         // a bound on how much one may ask was reached
  kNotBuilt,        // this report or format cannot be made here
  kUnavailable,     // the portal cannot do it now (its store, its audit)
  kFailed,          // it was tried and went wrong
};

class Refusal : public std::runtime_error {
 public:
  Refusal(RefusalKind kind, const std::string& message)
      : std::runtime_error(message), kind_(kind) {}
  RefusalKind kind() const { return kind_; }

 private:
  RefusalKind kind_;
};

}  // namespace reportserver
