// What to do with a schedule whose run came due while no instance was
// running: the latest run it missed happens once, now, if it came due
// within the window (default 6 hours); each other run it missed is recorded
// as missed; then the schedule waits for its first run after now.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

#include "host/report-server/scheduler/recurrence.h"

namespace scheduler {

inline constexpr std::chrono::seconds kDefaultCatchUpWindow = std::chrono::hours(6);

struct CatchUp {
  std::optional<Instant> run;  // the due time of the one run to make now
  std::vector<Instant> missed;  // due times to record as missed, oldest first (the latest 100)
  std::size_t missed_count = 0;  // how many were missed in all
  Instant next;                  // the next run after now
};

// `due` is the run the schedule waits for; nothing is missed unless it is
// at or before `now`.
CatchUp PlanCatchUp(const Recurrence& recurrence, Instant due, Instant now,
                    std::chrono::seconds window = kDefaultCatchUpWindow);

}  // namespace scheduler
