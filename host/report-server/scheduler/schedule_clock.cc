/*
 * Runs the scheduling loop and its firings. Loop alternates FireDue, which claims each due
 * schedule in the store and queues its run, with a wait on changed_. The wait ends at the next due
 * instant (capped at kLongestSleep), on Poke, or on destruction. Fire serves both the loop and
 * RunNow: it checks the report and the owner, resolves today's parameters, queues the run through
 * RequestRun with its audit row, links the run to the schedule and hands it to the Deliverer. The
 * store keeps milliseconds while recurrences work in whole seconds, and InstantOfMs and MsOf
 * convert between them.
 */
#include "host/report-server/scheduler/schedule_clock.h"

#include <algorithm>

#include "host/report-server/auth/access.h"
#include "host/report-server/ops/log.h"
#include "host/report-server/scheduler/relative_dates.h"
#include "host/report-server/store/accounts.h"
#include "host/report-server/store/audit.h"
#include "host/vcl/exceptions.h"

namespace reportserver {

namespace {

// Rounds a positive value up to the next whole second: 1500 ms gives 2 s, and 2000 ms gives 2 s.
scheduler::Instant InstantOfMs(int64_t ms) {
  return scheduler::Instant(std::chrono::seconds(ms / 1000 + (ms % 1000 > 0 ? 1 : 0)));
}

int64_t MsOf(scheduler::Instant instant) {
  // Instant counts whole seconds, so the result is always a multiple of 1000.
  return static_cast<int64_t>(instant.time_since_epoch().count()) * 1000;
}

// Every schedule is read in the clock's configured zone, not in a zone of its own. Parse raises
// vcl::Exception for fields it refuses.
scheduler::Recurrence RecurrenceOf(const store::ScheduleRecord& schedule, const std::string& zone) {
  scheduler::RecurrenceFields fields;
  fields.every = schedule.every;
  fields.at = schedule.at;
  fields.weekdays = schedule.weekdays;
  fields.day = schedule.day;
  fields.zone = zone;
  return scheduler::Recurrence::Parse(fields);
}

// The schedule's owner as a caller, as if they had asked for the run: their
// role and offices as the accounts hold them now. Nothing when the account
// is gone or disabled (the local administrator of open mode stands while
// there is no account).
std::optional<auth::Caller> OwnerAsCaller(store::Store& store, const std::string& owner) {
  store::Accounts accounts(store);
  // An account that exists but is inactive gives nothing and never falls through to the open-mode
  // case below.
  if (auto account = accounts.Find(owner)) {
    if (!account->active) return std::nullopt;
    return auth::Caller{account->name, account->role, account->offices};
  }
  // The local administrator is accepted only while no account at all is active, and only as an
  // open-mode administrator.
  if (owner == auth::kLocalAdministrator && !accounts.AnyActive()) {
    auth::Caller caller;
    caller.user = owner;
    caller.role = store::Role::kAdministrador;
    caller.open_mode = true;
    return caller;
  }
  return std::nullopt;
}

}  // namespace

std::vector<hosting::Edit> ParamsForToday(const store::ScheduleRecord& schedule, const std::string& zone) {
  scheduler::ParamList params;
  for (const auto& pair : schedule.params) {
    // Entries that are not a two-string [name, value] array are dropped without a refusal.
    if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
      params.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
  }
  try {
    // Now is truncated to whole seconds, which is enough because the dates depend only on the
    // local day.
    return scheduler::ResolveRelativeDates(params, scheduler::Instant(std::chrono::seconds(store::NowMs() / 1000)),
                                           zone);
  } catch (const vcl::Exception& e) {
    // The resolver's error becomes a Refusal, which Fire writes to the audit trail.
    throw Refusal(RefusalKind::kInvalid, e.what());
  }
}

ScheduleClock::ScheduleClock(ScheduleClockOptions options, Catalogue& catalogue, Runner& runner,
                             store::Store& store, Deliverer& deliverer)
    : options_(std::move(options)), catalogue_(catalogue), runner_(runner), store_(store),
      deliverer_(deliverer) {}

// stopping_ is set under the mutex before the notify, so the loop cannot test the predicate and
// then sleep past the wake-up. The join waits for any firing in progress to finish.
ScheduleClock::~ScheduleClock() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ScheduleClock::Start() {
  // A second Start finds the thread joinable and does nothing.
  if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
}

void ScheduleClock::Poke() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag makes a Poke that arrives during FireDue end the next wait at once, because
    // wait_for checks the predicate before it sleeps.
    poked_ = true;
  }
  changed_.notify_all();
}

std::string ScheduleClock::Instance() const { return runner_.WorkPath().filename().string(); }

int64_t ScheduleClock::NextAfter(const store::ScheduleRecord& schedule, int64_t now_ms) const {
  // now_ms is truncated to whole seconds, and the next instant comes back in milliseconds.
  return MsOf(RecurrenceOf(schedule, options_.zone).NextAfter(scheduler::Instant(
      std::chrono::seconds(now_ms / 1000))));
}

void ScheduleClock::Loop() {
  for (;;) {
    // Stays at kLongestSleep when reading the store fails, so retries come at that pace.
    std::chrono::milliseconds sleep = kLongestSleep;
    try {
      FireDue();
      sleep = UntilNextDue();
    } catch (const std::exception& e) {
      // The store out of reach: the next wake, kLongestSleep away at most,
      // tries again, and firings missed meanwhile follow PlanCatchUp.
      LogEvent("schedules-not-read", {{"error", e.what()}});
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, sleep, [this] { return stopping_ || poked_; });
    if (stopping_) return;
    // Cleared after waking, so a Poke, or several before one wake, gives one extra pass.
    poked_ = false;
  }
}

std::chrono::milliseconds ScheduleClock::UntilNextDue() {
  const auto next = store::ScheduleStore(store_).EarliestNext();
  if (!next) return kLongestSleep;
  // A schedule due in 12000 ms gives 5000 ms. One already past gives 0, so the next pass comes
  // without sleeping.
  return std::clamp(std::chrono::milliseconds(*next - store::NowMs()), std::chrono::milliseconds(0),
                    std::chrono::milliseconds(kLongestSleep));
}

void ScheduleClock::FireDue() {
  store::ScheduleStore schedules(store_);
  const int64_t now_ms = store::NowMs();
  // Each due schedule is planned and claimed on its own, so one that fails to plan, or that
  // another instance claimed, does not stop the rest.
  for (const store::ScheduleRecord& schedule : schedules.Due(now_ms)) {
    scheduler::CatchUp plan;
    try {
      plan = scheduler::PlanCatchUp(RecurrenceOf(schedule, options_.zone),
                                    InstantOfMs(schedule.next_ms),
                                    scheduler::Instant(std::chrono::seconds(now_ms / 1000)),
                                    options_.catch_up);
    } catch (const vcl::Exception& e) {
      // A "when" is checked when it is given; one that no longer parses
      // (a rule of the recurrence changed since) stays unfired, told here
      // at each wake until someone corrects it, and the others go on.
      LogEvent("schedule-not-planned", {{"schedule", schedule.id}, {"error", e.what()}});
      continue;
    }
    std::vector<int64_t> missed;
    for (scheduler::Instant at : plan.missed) missed.push_back(MsOf(at));
    std::optional<int64_t> run_ms;
    if (plan.run) run_ms = MsOf(*plan.run);
    // The claim stores the missed instants, the run instant and the new next instant together with
    // the next_ms this pass read. It comes before any run is queued, so an instance that loses the
    // claim queues nothing.
    if (!schedules.ClaimFiring(schedule.id, schedule.next_ms, missed, run_ms, MsOf(plan.next),
                               Instance(), now_ms)) {
      continue;  // another instance fired it
    }
    if (!plan.missed.empty()) {
      // The audit row reports plan.missed_count as the number of firings lost.
      store::AuditTrail(store_).AppendOrTell(
          {now_ms, schedule.owner, "", "schedule", schedule.id + " " + schedule.report,
           "perdido: " + std::to_string(plan.missed_count) + " execução(ões) com todos os servidores parados"});
    }
    // A plan without a run only moves the schedule forward; its missed firings are already
    // recorded.
    if (run_ms) Fire(schedule, run_ms);
  }
}

RunRequest ScheduleClock::RunNow(const store::ScheduleRecord& schedule) {
  return Fire(schedule, std::nullopt);
}

RunRequest ScheduleClock::Fire(const store::ScheduleRecord& schedule,
                               std::optional<int64_t> due_ms) {
  RunRequest request;
  // Every refusal is both audited and returned. The lambda returns a copy of `request` with its
  // refusal set.
  auto refuse = [&](const Refusal& refusal) {
    request.refusal = refusal;
    store::AuditTrail(store_).AppendOrTell({store::NowMs(), schedule.owner, "", "schedule",
                                            schedule.id + " " + schedule.report,
                                            std::string("não executado: ") + refusal.what()});
    return request;
  };
  // The report must exist, then the owner must still be an active caller, then the parameters must
  // resolve. The first check that fails is refused and audited.
  const ReportEntry* report = catalogue_.Find(schedule.report);
  if (!report) return refuse(Refusal(RefusalKind::kNotFound, "relatório desconhecido: " + schedule.report));
  auto owner = OwnerAsCaller(store_, schedule.owner);
  if (!owner) {
    return refuse(Refusal(RefusalKind::kNotAllowed, "a conta dona do agendamento não está ativa: " + schedule.owner));
  }
  std::vector<hosting::Edit> params;
  try {
    params = ParamsForToday(schedule, options_.zone);
  } catch (const Refusal& refusal) {
    return refuse(refusal);
  }
  // As a person's run, a scheduled one is not made without its audit row.
  request = RequestRun(
      catalogue_, runner_, *report, std::move(params), *owner,
      [&](const std::string& id) {
        store::AuditTrail(store_).Append({store::NowMs(), schedule.owner, "", "run", report->name + " " + id,
                                          "aceita (agendamento " + schedule.id + ")"});
      },
      options_.names.get());
  // RequestRun leaves either `run` or `refusal` set. Here a refusal is audited like the earlier
  // ones.
  if (!request.run) return refuse(*request.refusal);
  // The link is written before delivery, so the schedule's page shows the run even when delivery
  // is refused.
  LinkRun(schedule, due_ms, request.run->Id());
  DeliveryRequest delivery;
  delivery.run = request.run->Id();
  delivery.schedule = schedule.id;
  delivery.requested_by = schedule.owner;
  delivery.recipients = schedule.recipients;
  delivery.formats = schedule.formats;
  delivery.skip_empty = schedule.skip_empty;
  // A run with no firing instant came from RunNow.
  delivery.by_hand = !due_ms;
  // A false return, which the audit text reads as too many deliveries waiting, only adds an audit
  // row: the run stands and is still returned.
  if (!deliverer_.Deliver(delivery)) {
    store::AuditTrail(store_).AppendOrTell({store::NowMs(), schedule.owner, "", "delivery",
                                            report->name + " " + request.run->Id(),
                                            "falhou: entregas demais aguardando"});
  }
  return request;
}

void ScheduleClock::LinkRun(const store::ScheduleRecord& schedule, std::optional<int64_t> due_ms,
                            const std::string& run) {
  store::ScheduleStore schedules(store_);
  try {
    if (due_ms) {
      // A scheduled run attaches to the firing keyed by its due instant. A run by hand gets a
      // manual-run record with this instance's name and the current time.
      schedules.SetFiringRun(schedule.id, *due_ms, run);
    } else {
      schedules.RecordManualRun(schedule.id, run, Instance(), store::NowMs());
    }
  } catch (const std::exception& e) {
    // The run goes on; only the schedule's page lacks its link to it.
    LogEvent("schedule-run-not-linked", {{"schedule", schedule.id}, {"run", run}, {"error", e.what()}});
  }
}

}  // namespace reportserver
