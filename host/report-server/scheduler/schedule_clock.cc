#include "host/report-server/scheduler/schedule_clock.h"

#include <algorithm>
#include <iostream>

#include "host/report-server/auth/access.h"
#include "host/report-server/scheduler/relative_dates.h"
#include "host/report-server/store/accounts.h"
#include "host/report-server/store/audit.h"
#include "host/vcl/exceptions.h"

namespace reportserver {

namespace {

scheduler::Instant InstantOfMs(int64_t ms) {
  return scheduler::Instant(std::chrono::seconds(ms / 1000 + (ms % 1000 > 0 ? 1 : 0)));
}

int64_t MsOf(scheduler::Instant instant) {
  return static_cast<int64_t>(instant.time_since_epoch().count()) * 1000;
}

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
  if (auto account = accounts.Find(owner)) {
    if (!account->active) return std::nullopt;
    return auth::Caller{account->name, account->role, account->offices};
  }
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

ScheduleClock::ScheduleClock(ScheduleClockOptions options, Catalogue& catalogue, Runner& runner,
                             store::Store& store, Deliverer& deliverer)
    : options_(std::move(options)), catalogue_(catalogue), runner_(runner), store_(store),
      deliverer_(deliverer) {}

ScheduleClock::~ScheduleClock() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ScheduleClock::Start() {
  if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
}

void ScheduleClock::Poke() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    poked_ = true;
  }
  changed_.notify_all();
}

std::string ScheduleClock::Instance() const { return runner_.WorkPath().filename().string(); }

int64_t ScheduleClock::NextAfter(const store::ScheduleRecord& schedule, int64_t now_ms) const {
  return MsOf(RecurrenceOf(schedule, options_.zone).NextAfter(scheduler::Instant(
      std::chrono::seconds(now_ms / 1000))));
}

void ScheduleClock::Loop() {
  for (;;) {
    try {
      FireDue();
    } catch (const std::exception&) {
      // The store out of reach: the next wake tries again.
    }
    std::chrono::milliseconds sleep = kLongestSleep;
    try {
      if (auto next = store::ScheduleStore(store_).EarliestNext()) {
        sleep = std::clamp(std::chrono::milliseconds(*next - store::NowMs()),
                           std::chrono::milliseconds(0), std::chrono::milliseconds(kLongestSleep));
      }
    } catch (const std::exception&) {
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, sleep, [this] { return stopping_ || poked_; });
    if (stopping_) return;
    poked_ = false;
  }
}

void ScheduleClock::FireDue() {
  store::ScheduleStore schedules(store_);
  const int64_t now_ms = store::NowMs();
  for (const store::ScheduleRecord& schedule : schedules.Due(now_ms)) {
    scheduler::CatchUp plan;
    try {
      plan = scheduler::PlanCatchUp(RecurrenceOf(schedule, options_.zone),
                                    InstantOfMs(schedule.next_ms),
                                    scheduler::Instant(std::chrono::seconds(now_ms / 1000)),
                                    options_.catch_up);
    } catch (const vcl::Exception&) {
      continue;  // a "when" that no longer parses was refused when it was given
    }
    std::vector<int64_t> missed;
    for (scheduler::Instant at : plan.missed) missed.push_back(MsOf(at));
    std::optional<int64_t> run_ms;
    if (plan.run) run_ms = MsOf(*plan.run);
    if (!schedules.ClaimFiring(schedule.id, schedule.next_ms, missed, run_ms, MsOf(plan.next),
                               Instance(), now_ms)) {
      continue;  // another instance fired it
    }
    if (!plan.missed.empty()) {
      store::AuditTrail(store_).AppendOrTell(
          {now_ms, schedule.owner, "", "schedule", schedule.id + " " + schedule.report,
           "perdido: " + std::to_string(plan.missed_count) + " execução(ões) com todos os servidores parados"});
    }
    if (run_ms) Fire(schedule, run_ms);
  }
}

RunRequest ScheduleClock::RunNow(const store::ScheduleRecord& schedule) {
  return Fire(schedule, std::nullopt);
}

RunRequest ScheduleClock::Fire(const store::ScheduleRecord& schedule,
                               std::optional<int64_t> due_ms) {
  RunRequest request;
  auto refuse = [&](int status, const std::string& error) {
    request.status = status;
    request.error = error;
    store::AuditTrail(store_).AppendOrTell({store::NowMs(), schedule.owner, "", "schedule",
                                            schedule.id + " " + schedule.report, "não executado: " + error});
    return request;
  };
  const ReportEntry* report = catalogue_.Find(schedule.report);
  if (!report) return refuse(404, "relatório desconhecido: " + schedule.report);
  auto owner = OwnerAsCaller(store_, schedule.owner);
  if (!owner) return refuse(403, "a conta dona do agendamento não está ativa: " + schedule.owner);
  scheduler::ParamList params;
  for (const auto& pair : schedule.params) {
    if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
      params.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
  }
  try {
    params = scheduler::ResolveRelativeDates(
        params, scheduler::Instant(std::chrono::seconds(store::NowMs() / 1000)), options_.zone);
  } catch (const vcl::Exception& e) {
    return refuse(400, e.what());
  }
  // As a person's run, a scheduled one is not made without its audit row.
  request = RequestRun(
      catalogue_, runner_, *report, std::move(params), *owner,
      [&](const std::string& id) {
        store::AuditTrail(store_).Append({store::NowMs(), schedule.owner, "", "run", report->name + " " + id,
                                          "aceita (agendamento " + schedule.id + ")"});
      },
      options_.names.get());
  if (!request.run) return refuse(request.status, request.error);
  store::ScheduleStore schedules(store_);
  try {
    if (due_ms) {
      schedules.SetFiringRun(schedule.id, *due_ms, request.run->Id());
    } else {
      schedules.RecordManualRun(schedule.id, request.run->Id(), Instance(), store::NowMs());
    }
  } catch (const std::exception& e) {
    // The run goes on; only the schedule's page lacks its link to it.
    std::cerr << "report-server: agendamento " << schedule.id << ": execução " << request.run->Id()
              << " não ligada ao agendamento: " << e.what() << std::endl;
  }
  DeliveryRequest delivery;
  delivery.run = request.run->Id();
  delivery.schedule = schedule.id;
  delivery.requested_by = schedule.owner;
  delivery.recipients = schedule.recipients;
  delivery.formats = schedule.formats;
  delivery.skip_empty = schedule.skip_empty;
  delivery.by_hand = !due_ms;
  if (!deliverer_.Deliver(delivery)) {
    store::AuditTrail(store_).AppendOrTell({store::NowMs(), schedule.owner, "", "delivery",
                                            report->name + " " + request.run->Id(),
                                            "falhou: entregas demais aguardando"});
  }
  return request;
}

}  // namespace reportserver
