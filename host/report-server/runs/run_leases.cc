#include "host/report-server/runs/run_leases.h"

#include <unistd.h>

#include <vector>

#include "host/report-server/ops/log.h"
#include "host/report-server/runs/work_folder.h"

namespace reportserver {

namespace {

std::string Place(const std::filesystem::path& root) {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  std::error_code ec;
  const auto canonical = std::filesystem::weakly_canonical(root, ec);
  return std::string(host) + ":" + (ec ? root : canonical).string();
}

}  // namespace

RunLeases::RunLeases(store::RunStore& runs, std::string instance, std::filesystem::path root,
                     LeaseTimes times)
    : runs_(runs),
      instance_(std::move(instance)),
      root_(std::move(root)),
      place_(Place(root_)),
      times_(times) {}

RunLeases::~RunLeases() {
  {
    hosting::MutexLock lock(&mutex_);
    stopping_ = true;
  }
  wake_.SignalAll();
  if (thread_.joinable()) thread_.join();
  try {
    runs_.Withdraw(instance_);
  } catch (const std::exception& e) {
    // The store out of reach: the instance's lease lapses by itself, and
    // the others then take it for stopped.
    LogEvent("run-store-error", {{"doing", "withdraw"}, {"instance", instance_}, {"error", e.what()}});
  }
}

void RunLeases::Start() {
  // Instances not heard of for a day are forgotten.
  runs_.ForgetInstances(store::NowMs() - 24 * 3600 * 1000);
  runs_.Announce({instance_, place_, store::NowMs() + LeaseMs()});
  thread_ = std::thread([this] { Loop(); });
}

bool RunLeases::Alive(const std::string& instance) {
  if (instance == instance_) return true;
  for (const store::ServerInstance& known : runs_.Instances()) {
    if (known.name != instance) continue;
    if (known.place == place_) return WorkFolder::Held(root_, instance);
    return known.lease_until_ms >= store::NowMs();
  }
  // Not recorded (it ran before instances were): its folder says.
  return WorkFolder::Held(root_, instance);
}

bool RunLeases::OthersAlive() {
  for (const store::ServerInstance& known : runs_.Instances()) {
    if (known.name == instance_) continue;
    const bool alive = known.place == place_ ? WorkFolder::Held(root_, known.name)
                                             : known.lease_until_ms >= store::NowMs();
    if (alive) return true;
  }
  return false;
}

bool RunLeases::Lapsed(const store::RunClaim& claim) {
  return claim.lease_until_ms < store::NowMs() || !Alive(claim.owner);
}

void RunLeases::Hold(const std::string& id, const std::string& what) {
  hosting::MutexLock lock(&mutex_);
  held_.insert({id, what});
}

void RunLeases::Drop(const std::string& id, const std::string& what) {
  hosting::MutexLock lock(&mutex_);
  held_.erase({id, what});
}

void RunLeases::Renew() {
  std::vector<std::pair<std::string, std::string>> held;
  {
    hosting::MutexLock lock(&mutex_);
    held.assign(held_.begin(), held_.end());
  }
  const int64_t until = store::NowMs() + LeaseMs();
  runs_.Announce({instance_, place_, until});
  runs_.Renew(held, instance_, until);
}

void RunLeases::EndAbandoned() {
  std::vector<std::string> ended = runs_.EndLapsed(store::NowMs());
  // An instance of this machine that is gone is known at once: its runs
  // need not wait for their leases.
  std::vector<std::string> gone = runs_.InterruptUnfinished(
      store::NowMs(), [this](const std::string& owner) { return Alive(owner); },
      /*restarted=*/false);
  ended.insert(ended.end(), gone.begin(), gone.end());
  if (!ended.empty() && on_ended_) on_ended_(ended);
}

void RunLeases::Loop() {
  using Clock = std::chrono::steady_clock;
  auto next_renew = Clock::now() + times_.renew_every;
  auto next_check = Clock::now() + times_.check_every;
  hosting::MutexLock lock(&mutex_);
  while (!stopping_) {
    const auto wake_at = std::min(next_renew, next_check);
    while (!stopping_ && wake_.WaitUntil(mutex_, wake_at)) {
    }
    if (stopping_) break;
    const auto now = Clock::now();
    lock.Unlock();
    try {
      if (now >= next_renew) {
        next_renew = now + times_.renew_every;
        Renew();
      }
      if (now >= next_check) {
        next_check = now + times_.check_every;
        EndAbandoned();
      }
    } catch (const std::exception& e) {
      // The store out of reach: tried again at the next turn. Out of reach
      // for longer than a lease, this instance's runs are ended by the
      // others, and it stops them when it sees that.
      LogEvent("run-store-error", {{"doing", "leases"}, {"instance", instance_}, {"error", e.what()}});
    }
    lock.Lock();
  }
}

}  // namespace reportserver
