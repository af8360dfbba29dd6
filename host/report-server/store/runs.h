// Runs as the store keeps them, so that they outlive the server process: the
// report, who asked, the office it was for (empty for a report without an
// office parameter), the parameters, the state and its times, the error, and
// where the kept documents are; the claims instances make on a run and on
// its renderings, each held for a lease its instance renews; and the
// instances on the store, each with a lease of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/report-server/store/accounts.h"
#include "host/report-server/store/store.h"

namespace reportserver::store {

struct RunRecord {
  std::string id;
  std::string report;
  std::string user;
  std::string office;
  nlohmann::json params = nlohmann::json::array();  // [["NAME", "VALUE"], ...]
  std::string title;  // the report's title when it was queued
  nlohmann::json shown = nlohmann::json::array();  // [{"caption", "text"}, ...]
  std::string state = "queued";  // queued, running, done, failed, cancelled
  std::optional<std::string> error;
  int64_t created_ms = 0;
  std::optional<int64_t> started_ms;
  std::optional<int64_t> ended_ms;
  nlohmann::json documents = nlohmann::json::object();  // EXT -> place
  std::string owner;  // the server instance that queued or runs it
  int64_t progress_current = 0;
  int64_t progress_total = 0;
  bool cancel_asked = false;
  // Queued runs are taken smallest key first (see run_priority.h); equal
  // keys in the order they were queued.
  int64_t take_key = 0;
};

// Whose runs a caller may see: an atendente their own, a gerente those of
// their offices (and their own), an administrador all.
struct RunScope {
  std::string user;
  Role role = Role::kAtendente;
  Offices offices{"*"};
};

// Which runs of a scope a history page shows: of one report and one person
// when those are not empty, created from `from_ms` on and before `before_ms`
// when given.
struct RunFilter {
  std::string report;
  std::string user;
  int64_t from_ms = 0;
  std::optional<int64_t> before_ms;
};

// How many runs wait to start: one person's, and everyone's.
struct QueuedCount {
  int64_t person = 0;
  int64_t all = 0;
};

// The error of runs cut short by a restart.
extern const char kInterruptedError[];
// The error of runs whose instance stopped (killed, or its machine gone)
// while others went on.
extern const char kAbandonedError[];

// How long a claim holds when its instance does not renew it.
constexpr int64_t kLeaseMs = 30000;

// A claim on a run ("run") or one of its renderings (its format).
struct RunClaim {
  std::string owner;
  int64_t lease_until_ms = 0;
};

// A server instance on the store: its name (its work folder's), where that
// folder is (host and documents root), and until when it is known alive.
struct ServerInstance {
  std::string name;
  std::string place;
  int64_t lease_until_ms = 0;
};

class RunStore {
 public:
  explicit RunStore(Store& store) : store_(store) {}

  void Record(const RunRecord& run);
  // Sets the state, the error, and whichever times are given (others kept).
  void SetState(const std::string& id, const std::string& state,
                const std::optional<std::string>& error, std::optional<int64_t> started_ms,
                std::optional<int64_t> ended_ms);
  void SetDocuments(const std::string& id, const nlohmann::json& documents);
  void SetProgress(const std::string& id, int64_t current, int64_t total);
  // The three above at once, from `run`: another instance never reads a
  // finished run without its documents. Written only while the run is still
  // `run.owner`'s (queued or running, owned by it), or, for a done run, to
  // add documents: an instance that was taken for stopped never writes over
  // what another decided. Whether the store now holds `run`'s state.
  bool Update(const RunRecord& run);
  // Asks whichever instance runs the run to stop it.
  void AskCancel(const std::string& id);
  // Claims the run (`what` empty) or one of its renderings (`what` its
  // format) for `owner`: true for exactly one claimer. Claiming the run also
  // marks it running, started now, owned by `owner`; it fails unless the run
  // is still queued. The claim holds until `now_ms` + `lease_ms` unless renewed.
  bool Claim(const std::string& id, const std::string& what, const std::string& owner, int64_t now_ms,
             int64_t lease_ms = kLeaseMs);
  // The instance holding that claim, or empty when none does.
  std::string ClaimOwner(const std::string& id, const std::string& what);
  std::optional<RunClaim> FindClaim(const std::string& id, const std::string& what);
  // Extends `owner`'s claims (run id, what) to `until_ms`.
  void Renew(const std::vector<std::pair<std::string, std::string>>& claims,
             const std::string& owner, int64_t until_ms);
  // Gives a claim up when its lease ended before `now_ms` (and, `owner`
  // given, it is still that instance's); whether the claim is free now.
  bool ReleaseLapsed(const std::string& id, const std::string& what, int64_t now_ms,
                     const std::string& owner = "");
  // Ends every running run whose claim's lease ended before `now_ms` as
  // failed with kAbandonedError; the ids of the runs ended.
  std::vector<std::string> EndLapsed(int64_t now_ms);
  // Ends a running run as `state` (with `error`) whoever holds it; whether
  // it is now in that state.
  bool EndRunning(const std::string& id, const std::string& state,
                  const std::optional<std::string>& error, int64_t now_ms);
  // Gives a rendering's claim up (it failed, and may be tried again).
  void Release(const std::string& id, const std::string& what);
  // The queued runs in the order they are taken (smallest key first), at
  // most `limit`.
  std::vector<RunRecord> Queued(size_t limit);
  std::optional<RunRecord> Find(const std::string& id);
  // The run's place among the queued runs that no instance has claimed yet,
  // in the order they are taken (1 = next); nothing when it is not waiting.
  std::optional<int64_t> QueuePosition(const std::string& id);
  // The runs queued by `user`, and by everyone, on every instance.
  QueuedCount CountQueued(const std::string& user);
  // The person's most recent run of that report, whatever its state.
  std::optional<RunRecord> Latest(const std::string& user, const std::string& report);
  // Whether the scope reaches this run.
  static bool Visible(const RunScope& scope, const RunRecord& run);
  // Newest first; `report` empty for every report.
  std::vector<RunRecord> List(const RunScope& scope, const std::string& report, size_t limit);
  // Newest first: the runs the scope reaches and the filter names, the first
  // `skip` of them passed over, at most `count`.
  std::vector<RunRecord> Find(const RunScope& scope, const RunFilter& filter, size_t skip, size_t count);
  // Ends every queued or running run whose owning instance `alive` says is
  // gone as failed with kInterruptedError, when the whole service restarted
  // (`restarted`); otherwise only the running ones, with kAbandonedError:
  // queued runs wait for whichever instance takes them. The ids of the runs
  // ended.
  std::vector<std::string> InterruptUnfinished(int64_t now_ms,
                          const std::function<bool(const std::string& owner)>& alive,
                          bool restarted = true);
  // Records that the instance lives until `until_ms`.
  void Announce(const ServerInstance& instance);
  // The instance stopped cleanly.
  void Withdraw(const std::string& name);
  // The instances known.
  std::vector<ServerInstance> Instances();
  // Forgets the instances whose lease ended before `before_ms`.
  void ForgetInstances(int64_t before_ms);
  // How long (ms, start to end) the report's latest done runs took, newest
  // first, at most `limit`.
  std::vector<int64_t> RecentDurations(const std::string& report, size_t limit);
  // Done runs that still have documents, oldest end first.
  std::vector<RunRecord> WithDocuments();

 private:
  Store& store_;
};

}  // namespace reportserver::store
