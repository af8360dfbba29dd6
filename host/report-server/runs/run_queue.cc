/*
 * Holds jobs in arrival order and finds the smallest key by a linear scan, so equal keys go to the
 * earlier job. Renderings are the jobs with a non-empty extension.
 */
#include "host/report-server/runs/run_queue.h"

#include <algorithm>

namespace reportserver {

std::deque<Job>::const_iterator RunQueue::Next(bool renderings_only) const {
  auto next = jobs_.end();
  for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
    if (renderings_only && it->extension.empty()) continue;
    if (next == jobs_.end() || it->key < next->key) next = it;
  }
  return next;
}

std::deque<Job>::const_iterator RunQueue::Find(const Run& run) const {
  return std::find_if(jobs_.begin(), jobs_.end(),
                      [&](const Job& job) { return job.run.get() == &run && job.extension.empty(); });
}

std::optional<Job> RunQueue::Take(bool renderings_only) {
  auto next = Next(renderings_only);
  if (next == jobs_.end()) return std::nullopt;
  Job job = *next;
  jobs_.erase(next);
  return job;
}

std::optional<int64_t> RunQueue::NextRenderingKey() const {
  auto next = Next(true);
  if (next == jobs_.end()) return std::nullopt;
  return next->key;
}

bool RunQueue::Holds(const Run& run) const { return Find(run) != jobs_.end(); }

bool RunQueue::Remove(const Run& run) {
  auto found = Find(run);
  if (found == jobs_.end()) return false;
  jobs_.erase(found);
  return true;
}

std::optional<int64_t> RunQueue::Position(const Run& run) const {
  auto self = Find(run);
  if (self == jobs_.end()) return std::nullopt;
  int64_t place = 0;
  for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
    // Counts run jobs with a smaller key, plus those with an equal key queued no later, itself
    // included; e.g. keys 5, 3, 5 with itself last gives 3.
    if (it->extension.empty() && (it->key < self->key || (it->key == self->key && it <= self))) ++place;
  }
  return place;
}

std::deque<Job> RunQueue::TakeAll() { return std::exchange(jobs_, {}); }

}  // namespace reportserver
