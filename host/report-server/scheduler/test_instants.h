// Instants written as ISO 8601 with an offset, for the scheduler's tests.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

#include "host/report-server/scheduler/zone_time.h"

namespace scheduler {

// "2018-11-04T01:00:00-02:00" as a UTC instant.
inline Instant At(const std::string& text) {
  int y, mo, d, h, mi, s, oh, om;
  char sign;
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d%c%d:%d", &y, &mo, &d, &h, &mi, &s, &sign, &oh,
                  &om) != 9) {
    throw std::invalid_argument("bad instant in test: " + text);
  }
  using namespace std::chrono;
  const auto local = sys_days(year{y} / mo / d) + hours(h) + minutes(mi) + seconds(s);
  const auto offset = (sign == '-' ? -1 : 1) * (hours(oh) + minutes(om));
  return Instant(local - offset);
}

}  // namespace scheduler
