/*
 * Tests the Runner against a shell script written as its report-host program, whose behaviour is
 * chosen by the report name. SetUp points the options at that script in a fresh temporary folder.
 * Each test submits runs, polls until they finish, and checks their state, their documents, or the
 * marker files the script leaves beside itself (counts, started, stopped). The store tests put two
 * Runners, or a Runner and direct RunStore calls, on one TempStore. This checks claims, cancels
 * and ends across instances.
 */
#include "host/report-server/runs/runner.h"

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "host/report-server/refusal.h"
#include "host/report-server/store/temp_store.h"

namespace fs = std::filesystem;

namespace reportserver {
namespace {

// A stand-in for report-host, by report name. A run (no --render) writes its
// record to standard output; a rendering (--render TRACE --output FILE)
// writes the trace's lines to FILE after the format's name, and notes how
// many renderings are going on at once in `counts`. Stops and Stubborn run
// until stopped: Stops answers SIGTERM as report-host does, writing on (more
// than a pipe holds) and exiting with a note in `stopped`; Stubborn ignores it.
// Slow takes a little longer than the others.
constexpr char kHost[] = R"(#!/bin/sh
dir=$(dirname "$0")
format= output= trace= report=
while [ $# -gt 0 ]; do
  case "$1" in
    --format) format=$2; shift 2 ;;
    --output) output=$2; shift 2 ;;
    --render) trace=$2; shift 2 ;;
    --plugin-dir|--database|--credentials) shift 2 ;;
    --) break ;;
    *) report=$1; shift ;;
  esac
done
if [ -n "$trace" ]; then
  touch "$dir/active.$$"
  ls "$dir" | grep -c '^active\.' >> "$dir/counts"
  sleep 0.3
  rm "$dir/active.$$"
  if [ "$report" = RenderFails ]; then
    echo half > "$output"
    echo "report-host: a rendering that fails" >&2
    exit 2
  fi
  { echo "$format"; cat "$trace"; } > "$output"
  exit 0
fi
echo '{"event":"progress","current":1,"total":2}'
case "$report" in
  Dies) printf '{"event":"sect'; kill -9 $$ ;;
  Fails) echo "report-host: falhou de propósito" >&2; exit 3 ;;
  Stops) trap 'yes "{\"event\":\"set\"}" | head -c 300000; echo $$ > "$dir/stopped"; exit 1' TERM ;;
  Stubborn) trap '' TERM ;;
esac
case "$report" in
  Stops|Stubborn) echo $$ > "$dir/started"; while :; do sleep 0.1; done ;;
  Slow) sleep 0.3 ;;
  Huge) i=0; while [ $i -lt 200 ]; do echo '{"event":"set","name":"pValor","value":"0123456789"}'; i=$((i+1)); done ;;
esac
echo '{"event":"progress","current":2,"total":2}'
exit 0
)";

// Each test gets its own temporary folder and options, so marker files and documents never carry
// over between tests.
class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so the buffer itself becomes the folder's name; a
    // failed ASSERT here stops the test before it runs.
    std::string pattern = (fs::temp_directory_path() / "runner-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "bin");
    std::ofstream(dir_ / "bin" / "report-host") << kHost;
    // The script needs its execute bit to be started; it writes its markers next to itself, in
    // dir_/bin, because it takes its folder from "$0".
    fs::permissions(dir_ / "bin" / "report-host", fs::perms::owner_all);
    options_.host_program = dir_ / "bin" / "report-host";
    options_.plugin_dir = dir_;
    options_.documents_dir = dir_ / "documents";
    // Two jobs let the rendering test check that concurrent renderings never exceed this bound.
    options_.jobs = 2;
    options_.time_limit_seconds = 60;
    // Huge writes 200 lines of 53 bytes, about 10,600 bytes, so it passes this limit while Small's
    // two lines stay well under it.
    options_.keep.bytes = 4096;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Polls for up to 1000 times 10 ms, about 10 s, and returns the run even if it has not finished;
  // the parameter goes after "--" on the child's command line.
  static std::shared_ptr<reportserver::Run> RunToEnd(Runner& runner, const std::string& report) {
    auto run = runner.Submit(report, {{"pOrdenar", "1"}});
    for (int i = 0; i < 1000 && !run->Finished(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return run;
  }

  // Reads the whole document from offset 0, and also expects that read to return every byte.
  static std::string Read(const DocumentFile& file) {
    std::string bytes(file.Size(), '\0');
    EXPECT_EQ(file.Read(0, bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
    return bytes;
  }

  // Holds one number per rendering started: how many renderings were active when it began. The
  // vector is empty if no rendering ever ran.
  std::vector<int> Counts() const {
    std::ifstream in(dir_ / "bin" / "counts");
    std::vector<int> counts;
    for (int count; in >> count;) counts.push_back(count);
    return counts;
  }

  // Waits until the stand-in has started; its process id.
  pid_t StartedChild() const {
    // Only Stops and Stubborn write the started file, just before they loop; after about 10 s this
    // gives 0, which callers reject with ASSERT_GT.
    for (int i = 0; i < 1000; ++i) {
      std::ifstream in(dir_ / "bin" / "started");
      pid_t pid = 0;
      if (in >> pid) return pid;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }

  // Only the TERM trap of Stops writes this file, so it shows that the child received the polite
  // stop.
  bool StoppedCleanly() const { return fs::exists(dir_ / "bin" / "stopped"); }

  fs::path dir_;
  RunnerOptions options_;
};

TEST_F(RunnerTest, RunIsDoneOnlyWithItsWholeRecord) {
  Runner runner(options_);
  const struct {
    const char* report;
    const char* state;
    const char* error;  // contained in the error; empty: no error
  } cases[] = {
      {"Small", "done", ""},
      {"Dies", "failed", "terminou de forma anormal (encerrado à força)"},
      {"Fails", "failed", "falhou de propósito"},
      {"Huge", "failed", "passou do espaço que o portal guarda (--keep-size)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    auto run = RunToEnd(runner, c.report);
    const nlohmann::json state = run->State();
    EXPECT_EQ(state["state"], c.state);
    if (*c.error) {
      EXPECT_NE(state["error"].get<std::string>().find(c.error), std::string::npos) << state["error"];
      // Nothing of a record cut short is left, nor served.
      EXPECT_FALSE(fs::exists(runner.WorkPath() / run->Id()));
      try {
        runner.Document(run, "jsonl");
        ADD_FAILURE() << "a document of a failed run";
      } catch (const Refusal& e) {
        EXPECT_EQ(e.kind(), RefusalKind::kConflict);
      }
    } else {
      EXPECT_TRUE(state["error"].is_null());
      EXPECT_EQ(Read(*runner.Document(run, "jsonl")),
                "{\"event\":\"progress\",\"current\":1,\"total\":2}\n"
                "{\"event\":\"progress\",\"current\":2,\"total\":2}\n");
    }
  }
}

// Ten threads ask for five formats, two requests each, all at the same time.
TEST_F(RunnerTest, RenderingsAreMadeOnceFromTheRecordWithinTheJobs) {
  Runner runner(options_);
  auto run = RunToEnd(runner, "Small");
  ASSERT_EQ(run->State()["state"], "done");
  const std::string record = Read(*runner.Document(run, "jsonl"));
  const std::vector<std::string> extensions = {"html", "pdf", "txt", "xlsx", "csv"};
  // Two requests for each format, all at once.
  std::vector<std::string> got(extensions.size() * 2);
  std::vector<std::thread> downloads;
  for (size_t i = 0; i < got.size(); ++i) {
    downloads.emplace_back(
        [&, i] { got[i] = Read(*runner.Document(run, extensions[i % extensions.size()])); });
  }
  for (std::thread& download : downloads) download.join();
  const std::vector<int> counts = Counts();
  // Each rendering appends one number, so five numbers mean every format was rendered once
  // although it was asked for twice.
  EXPECT_EQ(counts.size(), extensions.size());  // one rendering per format
  // The script holds its active marker for 0.3 s, so concurrent renderings overlap visibly; the
  // peak must stay within options_.jobs.
  EXPECT_LE(*std::max_element(counts.begin(), counts.end()), options_.jobs);
  for (size_t i = 0; i < got.size(); ++i) {
    const std::string& extension = extensions[i % extensions.size()];
    // HostFormats maps txt to the host format "text"; the script writes the format name first,
    // then the record it was given.
    EXPECT_EQ(got[i], (extension == "txt" ? "text" : extension) + "\n" + record) << extension;
  }
}

TEST_F(RunnerTest, FailedRenderingAnswersItsReasonLeavesNothingAndIsTriedAgain) {
  Runner runner(options_);
  // The run itself succeeds; only a rendering of this report exits 2.
  auto run = RunToEnd(runner, "RenderFails");
  ASSERT_EQ(run->State()["state"], "done");
  for (int attempt = 1; attempt <= 2; ++attempt) {
    try {
      runner.Document(run, "pdf");
      ADD_FAILURE() << "a document from a rendering that failed";
    } catch (const Refusal& e) {
      // The exit code is 2, but the message lacks "--format", so the refusal is kFailed and not
      // kNotBuilt.
      EXPECT_EQ(e.kind(), RefusalKind::kFailed);
      EXPECT_STREQ(e.what(), "não foi possível gerar o formato 'pdf': a rendering that fails");
    }
    // A second request starts a new rendering instead of answering with the earlier failure.
    EXPECT_EQ(Counts().size(), static_cast<size_t>(attempt));
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(runner.WorkPath() / run->Id())) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  // The partial output and pdf.err are removed, so only the run's own files remain.
  EXPECT_EQ(left, (std::vector<std::string>{"output.jsonl", "run.err"}));
  EXPECT_EQ(run->State()["state"], "done");
  try {
    // A format missing from HostFormats is refused before any rendering or claim.
    runner.Document(run, "docx");
    ADD_FAILURE() << "an unknown format";
  } catch (const Refusal& e) {
    EXPECT_EQ(e.kind(), RefusalKind::kNotFound);
  }
}

// A run is ended by asking its child to stop and giving it time to leave the
// database cleanly, reading what it writes meanwhile; a child that does not
// stop is killed once the grace is over. Either way the child is reaped.
TEST_F(RunnerTest, CancelAsksTheChildToStopAndKillsItOnlyAfterTheGrace) {
  Runner runner(options_);
  for (const std::string report : {"Stops", "Stubborn"}) {
    SCOPED_TRACE(report);
    // Removing the markers lets each pass wait only for its own child.
    fs::remove(dir_ / "bin" / "started");
    fs::remove(dir_ / "bin" / "stopped");
    // Stops floods its output when asked to stop, and RunChild hands the pipe to Stop so that this
    // output can still be read.
    auto run = runner.Submit(report, {});
    const pid_t child = StartedChild();
    ASSERT_GT(child, 0);
    runner.Cancel(*run);
    // Cancel returns only once the run's end is settled.
    EXPECT_EQ(run->State()["state"], "cancelled");
    EXPECT_EQ(StoppedCleanly(), report == "Stops");
    // kill with signal 0 fails once the process has been reaped.
    EXPECT_NE(kill(child, 0), 0);  // reaped: no such process
  }
}

TEST_F(RunnerTest, QueuedRunsKnowTheirPlace) {
  // With one job, Stops holds the only worker, and every later run waits in the queue.
  options_.jobs = 1;
  Runner runner(options_);
  auto running = runner.Submit("Stops", {});
  ASSERT_GT(StartedChild(), 0);
  auto second = runner.Submit("Plain", {});
  auto third = runner.Submit("Plain", {});
  EXPECT_TRUE(runner.StateOf(*running)["position"].is_null());
  // Positions count from 1 among the queued runs; the running one has none.
  EXPECT_EQ(runner.StateOf(*second)["position"], 1);
  EXPECT_EQ(runner.StateOf(*third)["position"], 2);
  runner.Cancel(*second);
  EXPECT_TRUE(runner.StateOf(*second)["position"].is_null());
  EXPECT_EQ(runner.StateOf(*third)["position"], 1);
  runner.Cancel(*running);
  for (int i = 0; i < 1000 && !third->Finished(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(runner.StateOf(*third)["state"], "done");
  EXPECT_TRUE(runner.StateOf(*third)["position"].is_null());
}

TEST_F(RunnerTest, AShortRunQueuedLaterGoesBeforeALongerOne) {
  options_.jobs = 1;
  Runner runner(options_);
  // Now known: Plain short, Slow longer.
  ASSERT_EQ(RunToEnd(runner, "Plain")->State()["state"], "done");
  ASSERT_EQ(RunToEnd(runner, "Slow")->State()["state"], "done");
  auto running = runner.Submit("Stops", {});
  ASSERT_GT(StartedChild(), 0);
  auto slow = runner.Submit("Slow", {});
  auto plain = runner.Submit("Plain", {});
  // Plain was submitted after Slow but is placed first, being known as shorter.
  EXPECT_EQ(runner.StateOf(*plain)["position"], 1);
  EXPECT_EQ(runner.StateOf(*slow)["position"], 2);
  runner.Cancel(*running);
  for (int i = 0; i < 1000 && !slow->Finished(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(plain->Finished());
  ASSERT_TRUE(slow->Finished());
  // With one worker, Plain ended before Slow started.
  EXPECT_LE(*plain->Record().ended_ms, *slow->Record().started_ms);
}

TEST_F(RunnerTest, ARunAnotherInstanceTookIsForgottenHereWithoutHarm) {
  store::TempStore store;
  options_.store = &*store;
  options_.jobs = 1;
  Runner here(options_);
  Runner there(options_);
  store::RunStore runs(*store);
  auto busy = here.Submit("Stops", {});
  ASSERT_GT(StartedChild(), 0);
  // Here's only worker is busy, so the idle instance claims the run from the store.
  auto taken = here.Submit("Plain", {});  // waits here; the idle instance takes it
  auto ended = [&](const std::string& id) {
    for (int i = 0; i < 1000; ++i) {
      auto record = runs.Find(id);
      if (record && (record->state == "done" || record->state == "cancelled")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  ASSERT_TRUE(ended(taken->Id()));
  // Instance() is the work folder's name, so the claim's owner shows that the other instance ran
  // it.
  EXPECT_NE(runs.ClaimOwner(taken->Id(), "run"), here.WorkPath().filename().string());
  here.Cancel(*busy);
  ASSERT_TRUE(ended(busy->Id()));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // its worker looks again
  // Enough finished runs read back to make it forget its oldest ones.
  for (size_t i = 0; i <= Runner::kKeptRuns; ++i) {
    store::RunRecord record;
    record.id = "old" + std::to_string(i);
    record.report = "Plain";
    record.state = "done";
    record.created_ms = 1000 + static_cast<int64_t>(i);
    runs.Record(record);
    ASSERT_TRUE(here.Find(record.id));
  }
  // The run the other instance took must still answer its stored end after the oldest runs are
  // forgotten.
  EXPECT_EQ(here.StateOf(*here.Find(taken->Id()))["state"], "done");
}

TEST_F(RunnerTest, RunsOfAStoppedInstanceEndFailedAndTheirCancelIsAtOnce) {
  store::TempStore store;
  options_.store = &*store;
  options_.leases = {std::chrono::milliseconds(300), std::chrono::milliseconds(50),
                     std::chrono::milliseconds(50)};
  store::RunStore runs(*store);
  const int64_t now = store::NowMs();
  runs.Announce({"server-far", "elsewhere:/srv", now + 60000});
  auto claimed = [&](const std::string& id, const std::string& owner, int64_t lease) {
    store::RunRecord record;
    record.id = id;
    record.report = "Plain";
    record.created_ms = store::NowMs();
    runs.Record(record);
    ASSERT_TRUE(runs.Claim(id, "", owner, store::NowMs(), lease));
  };
  auto state = [&](const std::string& id) { return runs.Find(id)->state; };
  {
    Runner runner(options_);
    // Claimed by instances this one never ran with: one on another machine
    // whose lease lapses, one there that keeps its lease, one of this
    // machine whose work folder is gone though its lease has long to go.
    runs.Announce({"server-gone", "elsewhere:/srv", now + 300});
    claimed("lapses", "server-gone", 300);
    claimed("far", "server-far", 60000);
    claimed("here", "server-dead", 60000);
    // Polls for up to about 5 s until both abandoned runs leave "running".
    for (int i = 0; i < 500 && (state("lapses") == "running" || state("here") == "running"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (const char* id : {"lapses", "here"}) {
      auto ended = runner.Find(id)->State();
      EXPECT_EQ(ended["state"], "failed") << id;
      EXPECT_EQ(ended["error"], store::kAbandonedError) << id;
      EXPECT_FALSE(ended["ended"].is_null()) << id;
    }
    // An instance whose lease still holds keeps its run.
    EXPECT_EQ(state("far"), "running");
  }
  // Before any check has seen its instance gone, a cancel ends it at once.
  options_.leases.check_every = std::chrono::hours(1);
  Runner runner(options_);
  claimed("stopped", "server-dead", 60000);
  auto stopped = runner.Find("stopped");
  EXPECT_EQ(stopped->State()["state"], "running");
  const auto asked = std::chrono::steady_clock::now();
  runner.Cancel(*stopped);
  // Asking and waiting would take at least three seconds, so this proves the cancel ended the run
  // directly in the store.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
  EXPECT_EQ(stopped->State()["state"], "cancelled");
  EXPECT_EQ(state("stopped"), "cancelled");
  EXPECT_EQ(state("far"), "running");
}

TEST_F(RunnerTest, ARunAnotherInstanceEndedIsStoppedHereAndKeepsThatEnd) {
  store::TempStore store;
  options_.store = &*store;
  Runner runner(options_);
  store::RunStore runs(*store);
  auto run = runner.Submit("Stops", {});
  ASSERT_GT(StartedChild(), 0);
  // Another instance took this one for stopped.
  ASSERT_TRUE(runs.EndRunning(run->Id(), "failed", std::string(store::kAbandonedError), store::NowMs()));
  for (int i = 0; i < 1500 && !run->Finished(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(run->Finished());
  // The lost run's child still received the polite stop first.
  EXPECT_TRUE(StoppedCleanly());
  // AdoptStoredEnd keeps the other instance's end and error instead of this instance's own cancel.
  EXPECT_EQ(run->State()["error"], store::kAbandonedError);
  EXPECT_EQ(runs.Find(run->Id())->state, "failed");
  EXPECT_EQ(runs.Find(run->Id())->error, store::kAbandonedError);
  // Only a done run commits its record, so none is left.
  EXPECT_FALSE(fs::exists(options_.documents_dir / "runs" / run->Id() / "output.jsonl"));
}

TEST_F(RunnerTest, TimeLimitAsksTheChildToStopAndEndsAsFailed) {
  // With a one-second deadline, the loop in RunChild reaches the deadline while Stops waits to be
  // stopped.
  options_.time_limit_seconds = 1;
  Runner runner(options_);
  auto run = runner.Submit("Stops", {});
  ASSERT_GT(StartedChild(), 0);
  for (int i = 0; i < 1000 && !run->Finished(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const nlohmann::json state = run->State();
  EXPECT_EQ(state["state"], "failed");
  EXPECT_NE(state["error"].get<std::string>().find("tempo limite"), std::string::npos)
      << state["error"];
  EXPECT_TRUE(StoppedCleanly());
}

}  // namespace
}  // namespace reportserver
