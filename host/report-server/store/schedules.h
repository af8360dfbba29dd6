// Schedules as the store keeps them, the firings that ran them (or were
// missed), and each recipient's delivery of a run.
//
// A schedule has an owner and the office it is for (empty for a report
// without an office parameter); what it runs (report, parameters, formats),
// where it goes (recipients) and when (every, at, weekdays, day) are kept
// as given. NEXT is the instant it is due. Firing claims that instant in
// one transaction: a row per schedule and due instant, so that of several
// instances on one store exactly one fires it.
//
// Deliveries are a row per run and recipient, with the state sent, link,
// retrying, failed or skipped and the server's answer. A delivery in
// `retrying` belongs to the instance working on it; when that instance is
// gone another one claims it, once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/report-server/store/runs.h"
#include "host/report-server/store/store.h"

namespace reportserver::store {

struct ScheduleRecord {
  std::string id;
  std::string owner;
  std::string office;
  std::string report;
  nlohmann::json params = nlohmann::json::array();  // [["NAME", "VALUE"], ...], "@..." kept
  std::vector<std::string> formats;
  std::vector<std::string> recipients;
  std::string every;  // day, week, month
  std::string at;     // HH:MM
  std::vector<int> weekdays;
  std::string day;  // "1".."28", "last", or empty
  bool skip_empty = false;
  bool paused = false;
  int64_t next_ms = 0;
  int64_t created_ms = 0;
};

struct DeliveryRecord {
  int64_t id = 0;
  std::string run;
  std::string schedule;      // empty: a resend of a run no schedule made
  std::string requested_by;  // the schedule's owner, or who asked to resend
  std::string recipient;
  std::vector<std::string> formats;
  bool skip_empty = false;
  int64_t at_ms = 0;
  std::string state;  // sent, link, retrying, failed, skipped
  std::string detail;
  int tries = 0;
  std::string instance;  // the instance working on it
  bool by_hand = false;  // asked for by a person (a resend, "send now"), not by the clock
};

// The outcomes of a firing.
inline constexpr char kFiringRun[] = "run";
inline constexpr char kFiringMissed[] = "missed";
inline constexpr char kFiringManual[] = "manual";

class ScheduleStore {
 public:
  explicit ScheduleStore(Store& store) : store_(store) {}

  void Create(const ScheduleRecord& schedule);
  std::optional<ScheduleRecord> Find(const std::string& id);
  // Replaces everything but the id, owner and creation time.
  void Update(const ScheduleRecord& schedule);
  // False when there was no such schedule. Its firings and deliveries stay.
  bool Remove(const std::string& id);
  // Whether the scope reaches a schedule: a gerente those of their offices
  // (and their own), an administrador all, an atendente only their own.
  static bool Visible(const RunScope& scope, const ScheduleRecord& schedule);
  // Oldest first.
  std::vector<ScheduleRecord> List(const RunScope& scope);
  // Schedules not paused whose next instant is at or before `now_ms`.
  std::vector<ScheduleRecord> Due(int64_t now_ms);
  // The earliest next instant of a schedule not paused; none without one.
  std::optional<int64_t> EarliestNext();

  // Claims the firing of `schedule` due at `due_ms` for `instance`: in one
  // transaction records every instant of `missed` as missed, `run_ms` (when
  // given) as run, and moves the schedule's next instant from `due_ms` to
  // `next_ms`. False when another instance claimed it first (or the
  // schedule's next instant is no longer `due_ms`).
  bool ClaimFiring(const std::string& schedule, int64_t due_ms,
                   const std::vector<int64_t>& missed, std::optional<int64_t> run_ms,
                   int64_t next_ms, const std::string& instance, int64_t now_ms);
  // Names the run a firing made (`due_ms` as claimed, or a new manual one).
  void SetFiringRun(const std::string& schedule, int64_t due_ms, const std::string& run);
  void RecordManualRun(const std::string& schedule, const std::string& run,
                       const std::string& instance, int64_t now_ms);
  // The schedule whose firing made `run`, or empty.
  std::string ScheduleOfRun(const std::string& run);
  // The run of the latest firing that made one, or empty.
  std::string LastRun(const std::string& schedule);
  // How many firings of the schedule were recorded as missed.
  int MissedCount(const std::string& schedule);

  // Adds a delivery row; its id.
  int64_t AddDelivery(const DeliveryRecord& delivery);
  void SetDelivery(int64_t id, const std::string& state, const std::string& detail, int tries,
                   int64_t at_ms);
  // Newest first, at most `limit`.
  std::vector<DeliveryRecord> DeliveriesOfSchedule(const std::string& schedule, size_t limit);
  std::vector<DeliveryRecord> DeliveriesOfRun(const std::string& run);
  // How many deliveries `person` asked for by hand since `since_ms`.
  int64_t ByHandSince(const std::string& person, int64_t since_ms);
  // Deliveries left `retrying` by an instance `alive` says is gone, each
  // now claimed by `instance` (a delivery another instance claimed first is
  // left out).
  std::vector<DeliveryRecord> ClaimAbandoned(
      const std::string& instance, const std::function<bool(const std::string&)>& alive);

 private:
  Store& store_;
};

}  // namespace reportserver::store
