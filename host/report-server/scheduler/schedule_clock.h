// The thread that fires schedules: it wakes at the earliest due instant (at
// least every few seconds, since another instance may change a schedule),
// claims each due firing in the store (so that of several instances on one
// store exactly one fires it), turns the relative dates of the parameters
// into dd/mm/aaaa in the agency's time zone, queues the run as the
// schedule's owner through the same path a person's run request takes, and
// hands it to the Deliverer.
//
// A schedule that came due while no instance ran follows PlanCatchUp: the
// latest missed firing runs once if within the catch-up window, the others
// are recorded as missed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/report-server/forms/catalogue.h"
#include "host/report-server/runs/deliverer.h"
#include "host/report-server/forms/lookups.h"
#include "host/report-server/runs/run_request.h"
#include "host/report-server/runs/runner.h"
#include "host/report-server/scheduler/catch_up.h"
#include "host/report-server/store/schedules.h"

namespace reportserver {

struct ScheduleClockOptions {
  std::string zone = scheduler::kDefaultZone;
  std::chrono::seconds catch_up = scheduler::kDefaultCatchUpWindow;
  // Names the runs' parameters and refused offices; none: their codes.
  std::shared_ptr<LookupSource> names;
};

// The schedule's parameters as a run of it takes them now: each relative
// period (relative_dates.h) the date it names today in `zone`. Raises
// Refusal (kInvalid) naming the parameter whose period is unknown.
std::vector<hosting::Edit> ParamsForToday(const store::ScheduleRecord& schedule, const std::string& zone);

class ScheduleClock {
 public:
  // Starts the thread; nothing fires before Start.
  ScheduleClock(ScheduleClockOptions options, Catalogue& catalogue, Runner& runner,
                store::Store& store, Deliverer& deliverer);
  ~ScheduleClock();

  void Start();
  // A schedule changed: look at the store again now.
  void Poke();
  // Runs the schedule now, as its owner, and delivers the run ("Enviar
  // agora"); a refusal is written in the audit trail too.
  RunRequest RunNow(const store::ScheduleRecord& schedule);

  // The next instant `schedule` is due after `now_ms`; raises vcl::Exception
  // (Portuguese) when its "when" is not valid.
  int64_t NextAfter(const store::ScheduleRecord& schedule, int64_t now_ms) const;

  static constexpr std::chrono::seconds kLongestSleep{5};

 private:
  void Loop();
  void FireDue();
  // How long until the earliest schedule is due, at most kLongestSleep.
  std::chrono::milliseconds UntilNextDue();
  // Queues the run and its delivery; `due_ms` names the firing it makes,
  // none for a run asked for by hand.
  RunRequest Fire(const store::ScheduleRecord& schedule, std::optional<int64_t> due_ms);
  // Links the run to the firing it makes (`due_ms`), or to the schedule
  // as one asked for by hand.
  void LinkRun(const store::ScheduleRecord& schedule, std::optional<int64_t> due_ms, const std::string& run);
  std::string Instance() const;

  ScheduleClockOptions options_;
  Catalogue& catalogue_;
  Runner& runner_;
  store::Store& store_;
  Deliverer& deliverer_;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool poked_ = false;
  std::thread thread_;
};

}  // namespace reportserver
