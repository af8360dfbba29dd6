// The jobs waiting for a worker in this process: runs to make and
// renderings of their documents, each with its key (run_priority.h). Jobs
// are taken smallest key first, equal keys in the order queued. Not
// thread-safe: the runner holds it under its own lock.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "host/report-server/runs/run.h"

namespace reportserver {

struct Job {
  std::shared_ptr<Run> run;
  std::string extension;  // empty: the run itself
  int64_t key = 0;
};

class RunQueue {
 public:
  void Push(Job job) { jobs_.push_back(std::move(job)); }
  bool Empty() const { return jobs_.empty(); }
  // The next job out of the queue: any, or with `renderings_only` the next
  // rendering.
  std::optional<Job> Take(bool renderings_only);
  // The key of the next rendering, if one waits.
  std::optional<int64_t> NextRenderingKey() const;
  // Whether the run itself waits here.
  bool Holds(const Run& run) const;
  // Takes the run itself out of the queue; whether it was there.
  bool Remove(const Run& run);
  // The run's place among the runs queued (1 = next), or nothing.
  std::optional<int64_t> Position(const Run& run) const;
  // Everything left, the queue emptied.
  std::deque<Job> TakeAll();

 private:
  std::deque<Job>::const_iterator Next(bool renderings_only) const;
  std::deque<Job>::const_iterator Find(const Run& run) const;

  std::deque<Job> jobs_;  // in the order queued
};

}  // namespace reportserver
