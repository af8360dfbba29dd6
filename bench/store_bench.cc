// What the portal's store costs a job slot: the scan the keep limits make of
// every run with documents (it grows with the history), and each of the
// transactions a run writes. Run by hand with a private FIREBIRD_LOCK.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/report-server/store/runs.h"
#include "host/report-server/store/temp_store.h"

namespace {

namespace fs = std::filesystem;
using reportserver::store::RunRecord;
using reportserver::store::RunStore;
using reportserver::store::TempStore;

RunRecord DoneRun(int i) {
  RunRecord run;
  run.id = "run-" + std::to_string(i);
  run.report = "CountryListReport";
  run.user = "ana";
  run.params = nlohmann::json::array({nlohmann::json::array({"pOrdenar", "1"})});
  run.created_ms = 1000 + i;
  run.state = "done";
  run.started_ms = 1100 + i;
  run.ended_ms = 1200 + i;
  run.documents = {{"jsonl", "runs/" + run.id + "/output.jsonl"}};
  return run;
}

// The keep limits' look at the history: the store's list, then each run's
// folder measured, as the runner does it.
void BM_KeepLimitsScan(benchmark::State& state) {
  TempStore store;
  RunStore runs(*store);
  const fs::path root = fs::path(store.Path()).parent_path() / "runs";
  for (int i = 0; i < state.range(0); ++i) {
    RunRecord run = DoneRun(i);
    runs.Record(run);
    fs::create_directories(root / run.id);
    std::ofstream(root / run.id / "output.jsonl") << std::string(2000, 'x');
  }
  for (auto _ : state) {
    std::uintmax_t bytes = 0;
    for (const RunRecord& run : runs.WithDocuments()) {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(root / run.id, ec)) bytes += entry.file_size(ec);
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_KeepLimitsScan)->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMillisecond);

// One run's store traffic in the runner's order: recorded, claimed, marked
// running, ended with its documents.
void BM_RunStoreTransactions(benchmark::State& state) {
  TempStore store;
  RunStore runs(*store);
  int i = 0;
  for (auto _ : state) {
    RunRecord run = DoneRun(i++);
    run.state = "queued";
    run.started_ms = run.ended_ms = std::nullopt;
    run.documents = nlohmann::json::object();
    runs.Record(run);
    runs.Claim(run.id, "", "server-1", 1100);
    if (state.range(0)) {
      run.state = "running";
      run.started_ms = 1100;
      runs.Update(run);
    }
    run.state = "done";
    run.ended_ms = 1200;
    run.documents = {{"jsonl", "runs/" + run.id + "/output.jsonl"}};
    runs.Update(run);
  }
}
// 1: with the write of the running state after the claim; 0: without it.
BENCHMARK(BM_RunStoreTransactions)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
