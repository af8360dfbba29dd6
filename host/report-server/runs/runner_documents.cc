// A run's documents: rendered on first request (made once across the
// instances sharing a store), served from the run's folder, and dropped,
// oldest first, when they pass the keep limits; finished runs beyond
// Runner::kKeptRuns are forgotten here (with a store they stay there).
#include "host/report-server/ops/log.h"
#include "host/report-server/refusal.h"
#include "host/report-server/runs/runner.h"
#include "host/report-server/store/times.h"

namespace fs = std::filesystem;

namespace reportserver {

const std::map<std::string, std::string>& Runner::HostFormats() {
  static const std::map<std::string, std::string> formats = {
      {"html", "html"}, {"pdf", "pdf"}, {"txt", "text"},
      {"jsonl", "jsonl"}, {"xlsx", "xlsx"}, {"csv", "csv"}};
  return formats;
}

std::shared_ptr<DocumentFile> Runner::Document(const std::shared_ptr<Run>& run,
                                               const std::string& extension) {
  if (HostFormats().count(extension) == 0) {
    throw Refusal(RefusalKind::kNotFound, "formato desconhecido: " + extension);
  }
  EnforceKeepLimits();
  if (run->RenderingToMake(extension) && store_) {
    // Made once across every instance: by the one that claims it.
    bool mine = ClaimRendering(*run, extension);
    const bool made = !mine && WaitForRendering(*run, extension);
    if (!mine && !made) mine = ClaimRendering(*run, extension);  // its maker stopped
    run->TakeClaimOutcome(extension, made, mine);
  }
  if (run->QueueRendering(extension)) {
    Enqueue({run, extension, priority_.RenderingKey(run->Report(), extension, store::NowMs())});
  }
  return run->AwaitDocument(extension);
}

void Runner::ForgetOldRuns() {
  for (auto it = order_.begin(); runs_.size() > kKeptRuns && it != order_.end();) {
    auto held = runs_.find(*it);
    if (held == runs_.end()) {  // forgotten already: another instance ran it
      it = order_.erase(it);
      continue;
    }
    // With a store the run and its documents stay there.
    if (!held->second->ReleaseIfSettled(/*drop_documents=*/!store_)) {
      ++it;
      continue;
    }
    runs_.erase(held);
    it = order_.erase(it);
  }
}

void Runner::EnforceStoredKeepLimits() {
  std::vector<KeptDocuments> kept;
  std::vector<store::RunRecord> records;
  try {
    records = store_->WithDocuments();
  } catch (const std::exception& e) {
    // The limits wait for the next look.
    LogStoreError("keep-limits", "", e);
    return;
  }
  hosting::MutexLock lock(&mutex_);
  for (const store::RunRecord& record : records) {
    auto held = runs_.find(record.id);
    if (held != runs_.end() && held->second->RenderingBusy()) continue;
    std::uint64_t bytes = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(RunDir(record.id), ec)) {
      bytes += entry.file_size(ec);
    }
    kept.push_back({record.id,
                    std::chrono::system_clock::time_point(
                        std::chrono::milliseconds(record.ended_ms.value_or(record.created_ms))),
                    bytes});
  }
  for (const std::string& id : DocumentsToDrop(std::move(kept), options_.keep,
                                               std::chrono::system_clock::now())) {
    auto held = runs_.find(id);
    if (held != runs_.end() && !held->second->DropDocuments()) continue;
    std::error_code ec;
    fs::remove_all(RunDir(id), ec);
    if (ec) LogEvent("folder-not-removed", {{"folder", RunDir(id).string()}, {"error", ec.message()}});
    try {
      store_->SetDocuments(id, nlohmann::json::object());
    } catch (const std::exception& e) {
      // Its folder is gone: the store's places are found empty when read.
      LogStoreError("drop-documents", id, e);
    }
  }
}

void Runner::EnforceKeepLimits(std::uint64_t written) {
  if (!keep_pace_.Due(written, std::chrono::steady_clock::now())) return;
  if (store_) return EnforceStoredKeepLimits();
  hosting::MutexLock lock(&mutex_);
  std::vector<KeptDocuments> kept;
  for (const auto& [id, run] : runs_) {
    if (auto documents = run->Kept()) kept.push_back(std::move(*documents));
  }
  for (const std::string& id : DocumentsToDrop(std::move(kept), options_.keep,
                                               std::chrono::system_clock::now())) {
    runs_[id]->DropDocuments();
  }
}

}  // namespace reportserver
