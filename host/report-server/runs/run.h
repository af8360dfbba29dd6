// One run of a report as the runner holds it: what was asked, fixed when it
// is queued (or read back from the store), and what becomes of it — its
// state, progress, end and documents — under the run's own lock. Every
// method takes that lock itself; the runner calls some of them while it
// holds its own lock, never the other way round (runner.h says so to the
// compiler). A waiter on the run (NextEvents, AwaitDocument) is woken by
// every change.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/hosting/form.h"
#include "host/hosting/mutex.h"
#include "host/report-server/runs/document_file.h"
#include "host/report-server/runs/keep_limits.h"
#include "host/report-server/runs/run_state.h"
#include "host/report-server/runs/run_trace.h"
#include "host/report-server/store/runs.h"

namespace reportserver {

enum class RefusalKind;  // refusal.h: how a download of a failed rendering refuses

// What a person reads of a run, fixed when it is queued (run_labels.h):
// the report's title and each parameter as [{"caption", "text"}, ...].
struct RunLabels {
  std::string title;
  nlohmann::json shown = nlohmann::json::array();
};

// What is fixed of a run from its start.
struct RunFacts {
  std::string id;
  std::string report;
  std::vector<hosting::Edit> params;
  std::string user;
  std::string office;
  RunLabels labels;
  std::filesystem::path dir;  // where its documents are kept
  std::chrono::system_clock::time_point created = std::chrono::system_clock::now();
  int64_t take_key = 0;  // its place in the order runs are taken
};

// What the log, the metrics and the audit learn of a run's end.
struct RunEndFacts {
  RunState state = RunState::kQueued;
  std::string error;
  long long rows = 0;
  long long pages = 0;
  bool ended_elsewhere = false;  // another instance ended it, and noted its end
};

class Run {
 public:
  explicit Run(RunFacts facts);
  // The run the store's `record` describes, its documents under `dir`.
  static std::shared_ptr<Run> FromRecord(const store::RunRecord& record,
                                         const std::filesystem::path& dir);

  const std::string& Id() const { return facts_.id; }
  const std::string& Report() const { return facts_.report; }
  const std::vector<hosting::Edit>& Params() const { return facts_.params; }
  const std::string& User() const { return facts_.user; }
  const std::string& Office() const { return facts_.office; }
  const RunLabels& Labels() const { return facts_.labels; }
  const std::filesystem::path& Dir() const { return facts_.dir; }
  std::chrono::system_clock::time_point Created() const { return facts_.created; }
  int64_t TakeKey() const { return facts_.take_key; }

  // {"id", "report", "title", "user", "params", "shown", "state", "progress": {"current",
  // "total"}, "error", "created", "started", "ended", "position"}; the
  // position (its place in the queue) is null here: Runner::StateOf fills it.
  nlohmann::json State() const EXCLUDES(mutex_);
  // What the store keeps of it.
  store::RunRecord Record() const EXCLUDES(mutex_);
  // {"EXT": bytes} of the documents made and still kept.
  nlohmann::json DocumentSizes() const EXCLUDES(mutex_);
  bool Finished() const EXCLUDES(mutex_);
  RunState Current() const EXCLUDES(mutex_);
  // Waits until there are more than `seen` progress events or the run has
  // finished, at most `wait`; returns the events after `seen`.
  std::vector<Progress> NextEvents(size_t seen, bool* finished,
                                   std::chrono::milliseconds wait) const EXCLUDES(mutex_);

  // Its course, as the runner sees it.
  // Takes the state, times and progress of the store's `record`.
  void TakeStored(const store::RunRecord& record) EXCLUDES(mutex_);
  // Drops what was made here unless the run is done.
  void DropUnlessDone() EXCLUDES(mutex_);
  void Start() EXCLUDES(mutex_);
  void AddTrace(const TraceFindings& found) EXCLUDES(mutex_);
  std::optional<Progress> LastProgress() const EXCLUDES(mutex_);
  void AskToStop() EXCLUDES(mutex_);
  bool StopAsked() const EXCLUDES(mutex_);
  // Asks a running run to stop and waits for its end at most `wait`.
  void StopRunning(std::chrono::milliseconds wait) EXCLUDES(mutex_);
  // Ends a run taken out of the queue before it started.
  void CancelQueued() EXCLUDES(mutex_);
  // Its end. Done, its record of `record_bytes` is kept, and the run's
  // length is returned; otherwise nothing of it is kept.
  std::optional<long long> Finish(RunState state, std::optional<std::string> error,
                                  std::chrono::system_clock::time_point ended, bool ended_elsewhere,
                                  std::uint64_t record_bytes) EXCLUDES(mutex_);
  RunEndFacts EndFacts() const EXCLUDES(mutex_);

  // Its documents.
  void MakingRendering(const std::string& extension) EXCLUDES(mutex_);
  void KeepRendering(const std::string& extension, std::uint64_t bytes) EXCLUDES(mutex_);
  // The rendering failed: `why`, refused as `kind` when downloaded.
  void FailRendering(const std::string& extension, const std::string& why, RefusalKind kind)
      EXCLUDES(mutex_);
  // The rendering will not be made: it fails with `why`, refused as its
  // last failure was.
  void AbandonRendering(const std::string& extension, const std::string& why) EXCLUDES(mutex_);
  // The bytes of the document in `extension` when kept.
  std::optional<std::uint64_t> KeptSize(const std::string& extension) const EXCLUDES(mutex_);
  bool RenderingBusy() const EXCLUDES(mutex_);
  // Finished with nothing being rendered: it may be forgotten, with its
  // documents when `drop_documents`. False, and nothing done, otherwise.
  bool ReleaseIfSettled(bool drop_documents) EXCLUDES(mutex_);
  // Done with documents kept and none being rendered: what they weigh.
  std::optional<KeptDocuments> Kept() const EXCLUDES(mutex_);
  // Its documents removed, unless one is being rendered (then false).
  bool DropDocuments() EXCLUDES(mutex_);
  // Whether `extension`'s document is still to be made (none, or failed) for
  // a download; refuses (conflict) a run not done, (gone) one whose
  // documents are no longer kept.
  bool RenderingToMake(const std::string& extension) const EXCLUDES(mutex_);
  // What the claim of another instance's rendering came to: kept when
  // `made`; refused when neither made nor `mine` to make.
  void TakeClaimOutcome(const std::string& extension, bool made, bool mine) EXCLUDES(mutex_);
  // Marks the rendering queued when it is neither kept nor under way; true
  // when the caller is to queue it.
  bool QueueRendering(const std::string& extension) EXCLUDES(mutex_);
  // Waits until the rendering is kept or failed; the document, open for
  // reading. Refuses (gone, or the rendering's failure) otherwise.
  std::shared_ptr<DocumentFile> AwaitDocument(const std::string& extension) EXCLUDES(mutex_);

 private:
  // One format of the run's documents.
  struct Rendering {
    enum class Status { kNone, kQueued, kMaking, kKept, kFailed };
    Status status = Status::kNone;
    std::string error;  // why the last attempt failed
    // How a download refuses it once failed; none: as a failure (kFailed).
    std::optional<RefusalKind> error_kind;
    std::uint64_t bytes = 0;  // when kept
  };

  bool RenderingBusyLocked() const REQUIRES(mutex_);
  void RemoveDocumentsLocked() REQUIRES(mutex_);

  const RunFacts facts_;

  mutable hosting::Mutex mutex_;
  mutable hosting::CondVar changed_;
  RunState state_ GUARDED_BY(mutex_) = RunState::kQueued;
  std::optional<std::string> error_ GUARDED_BY(mutex_);
  std::optional<std::chrono::system_clock::time_point> started_ GUARDED_BY(mutex_);
  std::optional<std::chrono::system_clock::time_point> ended_ GUARDED_BY(mutex_);
  std::vector<Progress> events_ GUARDED_BY(mutex_);
  long long rows_ GUARDED_BY(mutex_) = 0;  // detail rows its report printed
  long long pages_ GUARDED_BY(mutex_) = 0;
  bool stop_asked_ GUARDED_BY(mutex_) = false;
  bool ended_elsewhere_ GUARDED_BY(mutex_) = false;
  // By extension; the record is "jsonl".
  std::map<std::string, Rendering> renderings_ GUARDED_BY(mutex_);
  bool documents_gone_ GUARDED_BY(mutex_) = false;

  // Only so that the runner's lock order (runner.h) can name mutex_: the
  // runner changes a run through the methods above alone.
  friend class Runner;
};

}  // namespace reportserver
