/*
 * Keeps schedules, their firings and their deliveries in the store's tables, reading through
 * store_.Read and writing inside store_.Write transactions. A schedule's settings are written as
 * one JSON text, and every field is read back on its own with a fallback. Firings are claimed by
 * inserting a row per instant, and an insert that finds the instant already taken means another
 * instance won. The schedule's next instant is then moved only if it still equals the due one.
 * Deliveries get random keys, and abandoned ones are taken over by a conditional update and then
 * read back.
 */
#include "host/report-server/store/schedules.h"

#include "host/report-server/ops/log.h"

#include <algorithm>
#include <mutex>
#include <random>
#include <set>

#include "host/report-server/json_dump.h"
#include "host/vcl/strings.h"

namespace reportserver::store {

namespace {

// Shared by Find, List and Due; ScheduleRow reads columns by name, so their order here is free.
constexpr char kScheduleColumns[] =
    "SELECT ID, OWNER_NAME, OFFICE, DEFINITION, PAUSED, NEXT_MS, CREATED_MS FROM SCHEDULES";

// DeliveriesOfSchedule drops the six letters of "SELECT" to put "FIRST n" after it, so this must
// keep starting with that word.
constexpr char kDeliveryColumns[] =
    "SELECT ID, RUN_ID, SCHEDULE_ID, REQUESTED_BY, RECIPIENT, FORMATS, SKIP_EMPTY, AT_MS, STATE, "
    "DETAIL, TRIES, INSTANCE FROM DELIVERIES";

// The keys here must match those ScheduleRow reads back with Member.
nlohmann::json Definition(const ScheduleRecord& schedule) {
  return {{"report", schedule.report},         {"params", schedule.params},
          {"formats", schedule.formats},       {"recipients", schedule.recipients},
          {"every", schedule.every},           {"at", schedule.at},
          {"weekdays", schedule.weekdays},     {"day", schedule.day},
          {"skip_empty", schedule.skip_empty}};
}

// Falls back when the value is not an object (such as a DEFINITION that failed to parse), when the
// key is missing, or when the value has another type. For example "weekdays": "mon" reads as an
// empty list and is logged.
template <typename T>
T Member(const nlohmann::json& object, const char* key, T fallback) {
  if (!object.is_object() || !object.contains(key)) return fallback;
  try {
    return object.at(key).get<T>();
  } catch (const nlohmann::json::exception& e) {
    // Only a definition changed by hand holds a field of another type: it
    // reads as empty there (the schedule's "when" then fails to parse, and
    // the clock tells so), and is told here.
    LogEvent("schedule-field-unreadable", {{"field", std::string(key)}, {"error", e.what()}});
    return fallback;
  }
}

ScheduleRecord ScheduleRow(dataworks::TnClientDataSet& rows) {
  ScheduleRecord schedule;
  schedule.id = rows.FieldByName("ID").AsString();
  schedule.owner = rows.FieldByName("OWNER_NAME").AsString();
  schedule.office = rows.FieldByName("OFFICE").AsString();
  const nlohmann::json definition =
      nlohmann::json::parse(rows.FieldByName("DEFINITION").AsString(), nullptr, false);
  schedule.report = Member<std::string>(definition, "report", "");
  schedule.params = Member<nlohmann::json>(definition, "params", nlohmann::json::array());
  schedule.formats = Member<std::vector<std::string>>(definition, "formats", {});
  schedule.recipients = Member<std::vector<std::string>>(definition, "recipients", {});
  schedule.every = Member<std::string>(definition, "every", "");
  schedule.at = Member<std::string>(definition, "at", "");
  schedule.weekdays = Member<std::vector<int>>(definition, "weekdays", {});
  schedule.day = Member<std::string>(definition, "day", "");
  schedule.skip_empty = Member<bool>(definition, "skip_empty", false);
  // PAUSED is stored as 1 or 0, as Create and Update write it.
  schedule.paused = rows.FieldByName("PAUSED").AsInteger() != 0;
  schedule.next_ms = rows.FieldByName("NEXT_MS").AsLargeInt();
  schedule.created_ms = rows.FieldByName("CREATED_MS").AsLargeInt();
  return schedule;
}

// Joins with commas, so ["pdf","jsonl"] gives "pdf,jsonl" and an empty list gives "".
std::string JoinFormats(const std::vector<std::string>& formats) {
  std::string text;
  for (const std::string& format : formats) text += (text.empty() ? "" : ",") + format;
  return text;
}

// Inverse of JoinFormats that skips empty pieces. "pdf,,jsonl," has commas at 3, 4 and 10, yields
// pdf, skips the empty piece at 4, yields jsonl, and stops at 11, the length.
std::vector<std::string> SplitFormats(const std::string& text) {
  std::vector<std::string> formats;
  size_t start = 0;
  while (start < text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    if (comma > start) formats.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return formats;
}

DeliveryRecord DeliveryRow(dataworks::TnClientDataSet& rows) {
  DeliveryRecord delivery;
  delivery.id = rows.FieldByName("ID").AsLargeInt();
  delivery.run = rows.FieldByName("RUN_ID").AsString();
  delivery.schedule = rows.FieldByName("SCHEDULE_ID").AsString();
  delivery.requested_by = rows.FieldByName("REQUESTED_BY").AsString();
  delivery.recipient = rows.FieldByName("RECIPIENT").AsString();
  delivery.formats = SplitFormats(rows.FieldByName("FORMATS").AsString());
  delivery.skip_empty = rows.FieldByName("SKIP_EMPTY").AsInteger() != 0;
  delivery.at_ms = rows.FieldByName("AT_MS").AsLargeInt();
  delivery.state = rows.FieldByName("STATE").AsString();
  delivery.detail = rows.FieldByName("DETAIL").AsString();
  delivery.tries = rows.FieldByName("TRIES").AsInteger();
  delivery.instance = rows.FieldByName("INSTANCE").AsString();
  return delivery;
}

// A delivery's key: random, so that instances never pick the same one.
int64_t NewDeliveryId() {
  // The generator is shared by all callers, so the mutex serialises each draw.
  static std::mutex mutex;
  static std::mt19937_64 generator{std::random_device{}()};
  std::lock_guard<std::mutex> lock(mutex);
  // Shifting by 2 leaves 62 bits, and adding 1 keeps the key between 1 and 2^62, never 0, which
  // AddDelivery reads as "no id given".
  return static_cast<int64_t>(generator() >> 2) + 1;
}

}  // namespace

void ScheduleStore::Create(const ScheduleRecord& schedule) {
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute(
        "INSERT INTO SCHEDULES (ID, OWNER_NAME, OFFICE, DEFINITION, PAUSED, NEXT_MS, CREATED_MS) "
        "VALUES (:pId, :pOwner, :pOffice, :pDefinition, :pPaused, :pNext, :pCreated)",
        {schedule.id, schedule.owner, schedule.office, DumpJson(Definition(schedule)),
         int64_t{schedule.paused ? 1 : 0}, schedule.next_ms, schedule.created_ms});
  });
}

std::optional<ScheduleRecord> ScheduleStore::Find(const std::string& id) {
  auto rows = store_.Read(std::string(kScheduleColumns) + " WHERE ID = :pId", {id});
  if (rows->Eof()) return std::nullopt;
  return ScheduleRow(*rows);
}

// Owner and creation instant are not written, so they stay as Create stored them.
void ScheduleStore::Update(const ScheduleRecord& schedule) {
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute(
        "UPDATE SCHEDULES SET OFFICE = :pOffice, DEFINITION = :pDefinition, PAUSED = :pPaused, "
        "NEXT_MS = :pNext WHERE ID = :pId",
        {schedule.office, DumpJson(Definition(schedule)), int64_t{schedule.paused ? 1 : 0},
         schedule.next_ms, schedule.id});
  });
}

bool ScheduleStore::Remove(const std::string& id) {
  // Reading first lets an unknown id return false; the read and the delete are two separate steps.
  if (!Find(id)) return false;
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute("DELETE FROM SCHEDULES WHERE ID = :pId", {id});
  });
  return true;
}

// A schedule is shown by the run rules: its owner and office are set on an empty run record for
// RunStore::Visible.
bool ScheduleStore::Visible(const RunScope& scope, const ScheduleRecord& schedule) {
  RunRecord as_run;
  as_run.user = schedule.owner;
  as_run.office = schedule.office;
  return RunStore::Visible(scope, as_run);
}

std::vector<ScheduleRecord> ScheduleStore::List(const RunScope& scope) {
  // All schedules are read in creation order and filtered in memory by scope.
  auto rows = store_.Read(std::string(kScheduleColumns) + " ORDER BY CREATED_MS, ID", {});
  std::vector<ScheduleRecord> schedules;
  for (; !rows->Eof(); rows->Next()) {
    ScheduleRecord schedule = ScheduleRow(*rows);
    if (Visible(scope, schedule)) schedules.push_back(std::move(schedule));
  }
  return schedules;
}

std::vector<ScheduleRecord> ScheduleStore::Due(int64_t now_ms) {
  // Paused schedules are never due; the earliest next instant comes first, then the id.
  auto rows = store_.Read(
      std::string(kScheduleColumns) + " WHERE PAUSED = 0 AND NEXT_MS <= :pNow ORDER BY NEXT_MS, ID",
      {now_ms});
  std::vector<ScheduleRecord> schedules;
  for (; !rows->Eof(); rows->Next()) schedules.push_back(ScheduleRow(*rows));
  return schedules;
}

std::optional<int64_t> ScheduleStore::EarliestNext() {
  auto rows = store_.Read("SELECT MIN(NEXT_MS) AS N FROM SCHEDULES WHERE PAUSED = 0", {});
  // MIN over no rows gives a single NULL row, so "nothing due" arrives as a null field and becomes
  // std::nullopt.
  if (rows->Eof() || rows->Fields(0).IsNull()) return std::nullopt;
  return rows->Fields(0).AsLargeInt();
}

// The set sorts and merges instants: with missed {100, 200}, due 300 and run 300, rows 100 and 200
// are marked missed and 300 is marked run. The inserts and the NEXT_MS update share one Write. The
// update only moves a schedule whose NEXT_MS still equals due_ms. The read-back then returns true
// only when the schedule now holds next_ms.
bool ScheduleStore::ClaimFiring(const std::string& schedule, int64_t due_ms,
                                const std::vector<int64_t>& missed,
                                std::optional<int64_t> run_ms, int64_t next_ms,
                                const std::string& instance, int64_t now_ms) {
  // The due instant always has a row: the key that decides the claim.
  std::set<int64_t> instants(missed.begin(), missed.end());
  instants.insert(due_ms);
  if (run_ms) instants.insert(*run_ms);
  try {
    store_.Write([&](dataworks::TnWriteTransaction& t) {
      for (int64_t at : instants) {
        const bool runs = run_ms && at == *run_ms;
        t.Execute(
            "INSERT INTO SCHEDULE_FIRINGS (SCHEDULE_ID, DUE_MS, OUTCOME, INSTANCE, CLAIMED_MS) "
            "VALUES (:pId, :pDue, :pOutcome, :pInstance, :pAt)",
            {schedule, at, std::string(runs ? kFiringRun : kFiringMissed), instance, now_ms});
      }
      t.Execute("UPDATE SCHEDULES SET NEXT_MS = :pNext WHERE ID = :pId AND NEXT_MS = :pDue",
                {next_ms, schedule, due_ms});
    });
  } catch (const std::exception& e) {
    // The key was taken: another instance fired it. Anything else (the
    // store out of reach) leaves the firing for a later wake, and is told.
    if (!TakenByAnother(e)) LogEvent("schedule-not-claimed", {{"schedule", schedule}, {"error", e.what()}});
    return false;
  }
  auto now = Find(schedule);
  return now && now->next_ms == next_ms;
}

// Links a firing row to its run once that run exists, keyed by schedule and due instant.
void ScheduleStore::SetFiringRun(const std::string& schedule, int64_t due_ms,
                                 const std::string& run) {
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute("UPDATE SCHEDULE_FIRINGS SET RUN_ID = :pRun WHERE SCHEDULE_ID = :pId AND DUE_MS = :pDue",
              {run, schedule, due_ms});
  });
}

// Tries now_ms, then now_ms+1 and onward. CLAIMED_MS stays now_ms while DUE_MS moves. A taken key
// is retried until an attempt fails at now_ms+101, which is rethrown after 102 inserts. Any other
// failure is rethrown at once.
void ScheduleStore::RecordManualRun(const std::string& schedule, const std::string& run,
                                    const std::string& instance, int64_t now_ms) {
  // A manual firing's instant is its own; two in one millisecond move apart.
  for (int64_t at = now_ms;; ++at) {
    try {
      store_.Write([&](dataworks::TnWriteTransaction& t) {
        t.Execute(
            "INSERT INTO SCHEDULE_FIRINGS (SCHEDULE_ID, DUE_MS, OUTCOME, RUN_ID, INSTANCE, CLAIMED_MS) "
            "VALUES (:pId, :pDue, :pOutcome, :pRun, :pInstance, :pAt)",
            {schedule, at, std::string(kFiringManual), run, instance, now_ms});
      });
      return;
    } catch (const std::exception& e) {
      // Another manual firing has this instant: the next one is tried.
      if (!TakenByAnother(e) || at - now_ms > 100) throw;
    }
  }
}

std::string ScheduleStore::ScheduleOfRun(const std::string& run) {
  auto rows = store_.Read("SELECT SCHEDULE_ID FROM SCHEDULE_FIRINGS WHERE RUN_ID = :pRun", {run});
  // "" means no firing row names this run.
  return rows->Eof() ? "" : rows->Fields(0).AsString();
}

std::string ScheduleStore::LastRun(const std::string& schedule) {
  // Newest claim first, then the later instant; firings without a run, such as missed ones, are
  // left out.
  auto rows = store_.Read(
      "SELECT FIRST 1 RUN_ID FROM SCHEDULE_FIRINGS WHERE SCHEDULE_ID = :pId AND RUN_ID IS NOT NULL "
      "ORDER BY CLAIMED_MS DESC, DUE_MS DESC",
      {schedule});
  return rows->Eof() ? "" : rows->Fields(0).AsString();
}

int ScheduleStore::MissedCount(const std::string& schedule) {
  auto rows = store_.Read(
      "SELECT COUNT(*) FROM SCHEDULE_FIRINGS WHERE SCHEDULE_ID = :pId AND OUTCOME = :pMissed",
      {schedule, std::string(kFiringMissed)});
  // COUNT always yields one row, so there is no Eof check here.
  return rows->Fields(0).AsInteger();
}

int64_t ScheduleStore::AddDelivery(const DeliveryRecord& delivery) {
  // A caller-given id is kept; 0 draws a random one.
  const int64_t id = delivery.id != 0 ? delivery.id : NewDeliveryId();
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute(
        "INSERT INTO DELIVERIES (ID, RUN_ID, SCHEDULE_ID, REQUESTED_BY, RECIPIENT, FORMATS, "
        "SKIP_EMPTY, AT_MS, STATE, DETAIL, TRIES, INSTANCE, BY_HAND_MS) VALUES (:pId, :pRun, :pSchedule, "
        ":pBy, :pRecipient, :pFormats, :pSkip, :pAt, :pState, :pDetail, :pTries, :pInstance, :pByHand)",
        {id, delivery.run, delivery.schedule, vcl::CutUtf8(delivery.requested_by, 64),
         vcl::CutUtf8(delivery.recipient, 320), vcl::CutUtf8(JoinFormats(delivery.formats), 100),
         int64_t{delivery.skip_empty ? 1 : 0}, delivery.at_ms, delivery.state,
         vcl::CutUtf8(delivery.detail, 1000), int64_t{delivery.tries}, delivery.instance,
         delivery.by_hand ? vcl::Variant(delivery.at_ms) : vcl::Variant(vcl::Null{})});
  });
  return id;
}

void ScheduleStore::SetDelivery(int64_t id, const std::string& state, const std::string& detail,
                                int tries, int64_t at_ms) {
  // Run, recipient, formats and owner instance stay as AddDelivery wrote them.
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute(
        "UPDATE DELIVERIES SET STATE = :pState, DETAIL = :pDetail, TRIES = :pTries, AT_MS = :pAt "
        "WHERE ID = :pId",
        {state, vcl::CutUtf8(detail, 1000), int64_t{tries}, at_ms, id});
  });
}

std::vector<DeliveryRecord> ScheduleStore::DeliveriesOfSchedule(const std::string& schedule,
                                                                size_t limit) {
  // The limit is capped at 100000 before it goes into the text; newest first, then the larger id.
  auto rows = store_.Read(
      "SELECT FIRST " + std::to_string(std::min<size_t>(limit, 100000)) +
          std::string(kDeliveryColumns).substr(6) +
          " WHERE SCHEDULE_ID = :pId ORDER BY AT_MS DESC, ID DESC",
      {schedule});
  std::vector<DeliveryRecord> deliveries;
  for (; !rows->Eof(); rows->Next()) deliveries.push_back(DeliveryRow(*rows));
  return deliveries;
}

std::vector<DeliveryRecord> ScheduleStore::DeliveriesOfRun(const std::string& run) {
  auto rows = store_.Read(std::string(kDeliveryColumns) + " WHERE RUN_ID = :pRun ORDER BY AT_MS, ID",
                          {run});
  std::vector<DeliveryRecord> deliveries;
  for (; !rows->Eof(); rows->Next()) deliveries.push_back(DeliveryRow(*rows));
  return deliveries;
}

int64_t ScheduleStore::ByHandSince(const std::string& person, int64_t since_ms) {
  auto rows = store_.Read(
      "SELECT COUNT(*) AS N FROM DELIVERIES WHERE REQUESTED_BY = :pBy AND BY_HAND_MS >= :pSince",
      {vcl::CutUtf8(person, 64), since_ms});
  return rows->Fields(0).AsLargeInt();
}

// Only 'retrying' rows held by another instance that alive reports as gone are tried. Each is
// moved by an update conditioned on its old owner and state. It is returned only if reading back
// INSTANCE shows this instance, so a row another instance took in between is left out.
std::vector<DeliveryRecord> ScheduleStore::ClaimAbandoned(
    const std::string& instance, const std::function<bool(const std::string&)>& alive) {
  auto rows = store_.Read(std::string(kDeliveryColumns) + " WHERE STATE = 'retrying' ORDER BY AT_MS, ID",
                          {});
  std::vector<DeliveryRecord> abandoned;
  for (; !rows->Eof(); rows->Next()) {
    DeliveryRecord delivery = DeliveryRow(*rows);
    if (delivery.instance != instance && !alive(delivery.instance)) abandoned.push_back(delivery);
  }
  std::vector<DeliveryRecord> claimed;
  for (DeliveryRecord& delivery : abandoned) {
    // Taken from the instance that left it, and only from it: of two
    // instances claiming at once one updates the row, the other finds it
    // changed (or conflicts) and reads another owner back.
    try {
      store_.Write([&](dataworks::TnWriteTransaction& t) {
        t.Execute(
            "UPDATE DELIVERIES SET INSTANCE = :pMe WHERE ID = :pId AND INSTANCE = :pOld "
            "AND STATE = 'retrying'",
            {instance, delivery.id, delivery.instance});
      });
    } catch (const std::exception& e) {
      // Another instance claimed it first. Anything else (the store out of
      // reach) leaves it to a later start, and is told.
      if (!TakenByAnother(e)) LogEvent("delivery-not-claimed", {{"delivery", static_cast<long long>(delivery.id)}, {"error", e.what()}});
      continue;
    }
    // The update raises no error when another instance already changed the row; only this read
    // shows who holds it.
    auto now = store_.Read("SELECT INSTANCE FROM DELIVERIES WHERE ID = :pId", {delivery.id});
    if (!now->Eof() && now->Fields(0).AsString() == instance) {
      delivery.instance = instance;
      claimed.push_back(std::move(delivery));
    }
  }
  return claimed;
}

}  // namespace reportserver::store
