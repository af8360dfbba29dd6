// The leases of what one server instance holds in the store (its runs and
// the renderings it makes) and of the instance itself. While a claim is
// held its lease is renewed every `renew_every`; every `check_every` the runs
// of any instance whose lease lapsed (killed, or its machine gone) end
// failed, so that no run stays `running` for good.
//
// Whether an instance is alive: one of this machine's, under the same
// documents root, by its work folder's lock (so its runs end at the next
// check); any other by its lease.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/hosting/mutex.h"
#include "host/report-server/store/runs.h"

namespace reportserver {

struct LeaseTimes {
  std::chrono::milliseconds lease{store::kLeaseMs};
  std::chrono::milliseconds renew_every{5000};
  std::chrono::milliseconds check_every{5000};
};

class RunLeases {
 public:
  // `instance` is the name of the work folder under `root`.
  RunLeases(store::RunStore& runs, std::string instance, std::filesystem::path root,
            LeaseTimes times);
  // Stops renewing and tells the store the instance is gone.
  ~RunLeases();
  RunLeases(const RunLeases&) = delete;
  RunLeases& operator=(const RunLeases&) = delete;

  // Called (on the leases' thread) with the ids of the runs of stopped
  // instances this one ended; set before Start.
  void OnEnded(std::function<void(const std::vector<std::string>& ids)> ended) { on_ended_ = std::move(ended); }
  // Records the instance in the store and starts renewing and checking.
  void Start();
  // Whether an instance other than this one is alive on the store.
  bool OthersAlive();
  bool Alive(const std::string& instance);
  // Whether the claim's holder is taken for stopped.
  bool Lapsed(const store::RunClaim& claim);

  // A claim (run id, "run" or a format) held from now on, or no more.
  void Hold(const std::string& id, const std::string& what) EXCLUDES(mutex_);
  void Drop(const std::string& id, const std::string& what) EXCLUDES(mutex_);

  int64_t LeaseMs() const { return times_.lease.count(); }

 private:
  void Loop() EXCLUDES(mutex_);
  void Renew() EXCLUDES(mutex_);
  // Ends the runs of instances taken for stopped.
  void EndAbandoned();

  store::RunStore& runs_;
  const std::string instance_;
  const std::filesystem::path root_;
  const std::string place_;  // host and documents root
  const LeaseTimes times_;
  hosting::Mutex mutex_;
  hosting::CondVar wake_;
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::set<std::pair<std::string, std::string>> held_ GUARDED_BY(mutex_);
  std::function<void(const std::vector<std::string>&)> on_ended_;
  std::thread thread_;
};

}  // namespace reportserver
