/*
 * Runs a readiness check on its own detached thread and waits at most a time limit for it, so a
 * hung dependency cannot hold up the caller. Each attempt's result lives in a shared `Attempt`
 * that both the waiting caller and the thread hold. While an earlier attempt is still running,
 * `Problem` reports it as late instead of starting another check. It returns no problem only when
 * a check finished within the limit without throwing.
 */
#include "host/report-server/http/readiness.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "host/hosting/setup_error.h"

namespace reportserver {

struct ReadinessProbe::Attempt {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::optional<std::string> problem;
};

ReadinessProbe::ReadinessProbe(std::string name, std::function<void()> check,
                               std::chrono::milliseconds limit)
    : name_(std::move(name)), check_(std::move(check)), limit_(limit) {}

std::optional<std::string> ReadinessProbe::Problem() {
  const std::string late = name_ + " não respondeu em " + std::to_string(limit_.count()) + " ms";
  std::shared_ptr<Attempt> attempt;
  {
    // `starting_` makes checking the previous attempt and installing the new one a single step, so
    // two callers cannot both start a check.
    std::lock_guard<std::mutex> lock(starting_);
    if (running_) {
      std::lock_guard<std::mutex> running_lock(running_->mutex);
      if (!running_->done) return late;
    }
    attempt = std::make_shared<Attempt>();
    running_ = attempt;
  }
  // The thread copies the check and the name and keeps the attempt alive through `shared_ptr`, so
  // it does not touch the probe and can outlive this call.
  std::thread([attempt, check = check_, name = name_] {
    std::optional<std::string> problem;
    try {
      check();
    } catch (const std::exception& e) {
      problem = name + ": " + hosting::OneLine(e.what());
    }
    std::lock_guard<std::mutex> lock(attempt->mutex);
    attempt->done = true;
    attempt->problem = std::move(problem);
    attempt->ended.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(attempt->mutex);
  // On timeout the thread keeps running; the next call sees it unfinished and answers late without
  // starting a second check.
  if (!attempt->ended.wait_for(lock, limit_, [&] { return attempt->done; })) return late;
  return attempt->problem;
}

}  // namespace reportserver
