// Runs of reports, each in its own report-host process, at most `jobs` at a
// time; the rest wait in a queue. A run's progress comes from the report's
// own progress calls in the jsonl trace the child writes to a pipe. A run
// that is cancelled, passes the time limit, or whose child dies of a signal
// ends with the child's whole process group killed and reaped: no child and
// so no database attachment outlives its run.
//
// The jsonl trace is the run's own output; the other renderings are made on
// first request by report-host --format EXT with the same parameters, and
// kept.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/hosting/form.h"

namespace reportserver {

struct RunnerOptions {
  std::filesystem::path host_program;  // report-host
  std::filesystem::path plugin_dir;
  std::string database;                // empty: report-host's default
  std::string credentials_file;        // empty: ISC_USER / ISC_PASSWORD
  int jobs = 2;
  int time_limit_seconds = 600;
};

struct Progress {
  long long current = 0;
  long long total = 0;
};

class Run {
 public:
  Run(std::string id, std::string report, std::vector<hosting::Edit> params)
      : id_(std::move(id)), report_(std::move(report)), params_(std::move(params)) {}

  const std::string& Id() const { return id_; }
  const std::string& Report() const { return report_; }
  const std::vector<hosting::Edit>& Params() const { return params_; }

  // {"id", "report", "state", "progress": {"current", "total"}, "error"}
  nlohmann::json State() const;
  bool Finished() const;
  // Waits until there are more than `seen` progress events or the run has
  // finished, at most `wait`; returns the events after `seen`.
  std::vector<Progress> NextEvents(size_t seen, bool* finished,
                                   std::chrono::milliseconds wait) const;

 private:
  friend class Runner;
  const std::string id_;
  const std::string report_;
  const std::vector<hosting::Edit> params_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::string state_ = "queued";
  std::optional<std::string> error_;
  std::vector<Progress> events_;
  bool cancel_requested_ = false;
  std::filesystem::path dir_;
  std::mutex render_mutex_;  // one rendering made at a time per run
};

// Why a rendering could not be made.
struct RenderError {
  int status;  // HTTP status to answer with
  std::string message;
};

class Runner {
 public:
  // Raises std::runtime_error when its work directory cannot be made.
  explicit Runner(RunnerOptions options);
  // Cancels every run, kills and reaps every child, removes its files.
  ~Runner();

  // Queues a run. The oldest finished runs beyond kKeptRuns are forgotten
  // and their files removed.
  std::shared_ptr<Run> Submit(const std::string& report, std::vector<hosting::Edit> params);
  static constexpr size_t kKeptRuns = 500;
  std::shared_ptr<Run> Find(const std::string& id) const;
  // A queued run ends at once; a running one when its child is gone.
  void Cancel(Run& run);
  // The file of a done run's rendering in `extension` (html, pdf, txt,
  // jsonl, xlsx, csv). Raises RenderError.
  std::filesystem::path Rendering(Run& run, const std::string& extension);

 private:
  struct ChildResult;
  void Work();
  void ForgetOldRuns();  // with mutex_ held
  void Execute(Run& run);
  // Runs report-host to its end (or its kill), copying its standard output
  // to `trace` and reading progress and error events from it when given.
  ChildResult RunChild(Run& run, const std::vector<std::string>& arguments,
                       const std::filesystem::path& err_path, std::ostream* trace);
  void ReadTraceLines(Run& run, std::string& pending, std::optional<std::string>& raised);
  // report-host's command line for the run (`output` empty: standard output).
  std::vector<std::string> HostArguments(const Run& run, const std::string& format,
                                         const std::filesystem::path& output) const;

  RunnerOptions options_;
  std::filesystem::path work_dir_;
  mutable std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::shared_ptr<Run>> queue_;
  std::map<std::string, std::shared_ptr<Run>> runs_;
  std::deque<std::string> order_;  // run ids, oldest first
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace reportserver
