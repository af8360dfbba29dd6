/*
 * Walks the recurrence from the due run up to now: each run before the latest is counted and
 * listed as missed, and the latest runs now only if it is no older than the window.
 */
#include "host/report-server/scheduler/catch_up.h"

namespace scheduler {

namespace {

constexpr std::size_t kMostMissedListed = 100;

}  // namespace

CatchUp PlanCatchUp(const Recurrence& recurrence, Instant due, Instant now,
                    std::chrono::seconds window) {
  CatchUp plan;
  if (due > now) {
    plan.next = due;
    return plan;
  }
  // Every run from `due` up to now, the latest kept aside.
  Instant latest = due;
  for (Instant slot = recurrence.NextAfter(due); slot <= now; slot = recurrence.NextAfter(slot)) {
    plan.missed.push_back(latest);
    ++plan.missed_count;
    // Drops the oldest entry, so the list never holds more than 100.
    if (plan.missed.size() > kMostMissedListed) plan.missed.erase(plan.missed.begin());
    latest = slot;
  }
  if (now - latest <= window) {
    plan.run = latest;
  } else {
    plan.missed.push_back(latest);
    ++plan.missed_count;
    if (plan.missed.size() > kMostMissedListed) plan.missed.erase(plan.missed.begin());
  }
  plan.next = recurrence.NextAfter(now);
  return plan;
}

}  // namespace scheduler
