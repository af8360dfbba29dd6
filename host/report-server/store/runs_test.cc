// Runs kept in the store: their life, and who may see them.
#include "host/report-server/store/runs.h"

#include <algorithm>
#include <tuple>

#include <gtest/gtest.h>

#include "host/report-server/store/temp_store.h"

namespace reportserver::store {
namespace {

// Builds a queued run whose report follows the office argument: an empty office gives
// "CountryListReport" and any other office gives "SignStockReport". Later tests pick the report
// this way, and the params hold the office as one name-value pair.
RunRecord NewRun(const std::string& id, const std::string& user, const std::string& office,
              int64_t created) {
  RunRecord run;
  run.id = id;
  run.report = office.empty() ? "CountryListReport" : "SignStockReport";
  run.user = user;
  run.office = office;
  run.params = nlohmann::json::array({nlohmann::json::array({"pCodigoEscrit", office})});
  run.created_ms = created;
  return run;
}

// Each state change writes only the fields it is given. A later SetState with std::nullopt for the
// start keeps the earlier 1100. The title and shown values given at Record stay through every
// state change.
TEST(RunStoreTest, KeepsARunThroughItsStates) {
  TempStore store;
  RunStore runs(*store);
  RunRecord queued = NewRun("r1", "ana", "2", 1000);
  queued.title = "Saldo de Placas";
  queued.shown = nlohmann::json::parse(R"([{"caption": "Escritório", "text": "Horizonte Campinas"}])");
  runs.Record(queued);
  // The fourth and fifth arguments are the start and end instants, and std::nullopt leaves the
  // stored value as it is.
  runs.SetState("r1", "running", std::nullopt, 1100, std::nullopt);
  runs.SetState("r1", "failed", std::string("Seleção inválida: 'x'"), std::nullopt, 1500);
  runs.SetDocuments("r1", {{"pdf", "r1/out.pdf"}});
  auto run = runs.Find("r1");
  ASSERT_TRUE(run);
  EXPECT_EQ(run->state, "failed");
  EXPECT_EQ(run->error, "Seleção inválida: 'x'");
  EXPECT_EQ(run->started_ms, 1100);  // kept when not given
  EXPECT_EQ(run->ended_ms, 1500);
  EXPECT_EQ(run->params, nlohmann::json::parse(R"([["pCodigoEscrit", "2"]])"));
  EXPECT_EQ(run->documents["pdf"], "r1/out.pdf");
  EXPECT_EQ(run->title, queued.title);  // as it was when queued
  EXPECT_EQ(run->shown, queued.shown);
  // An unknown id gives an empty result, not an error.
  EXPECT_FALSE(runs.Find("nada"));
}

// Update writes the whole record at once (state, both instants, documents and progress), while
// SetState and SetDocuments each change only part of it.
TEST(RunStoreTest, UpdateWritesTheStateWithItsDocumentsAndProgress) {
  TempStore store;
  RunStore runs(*store);
  RunRecord record = NewRun("r2", "ana", "2", 1000);
  runs.Record(record);
  record.state = "done";
  record.started_ms = 1100;
  record.ended_ms = 1300;
  record.documents = {{"jsonl", "runs/r2/output.jsonl"}};
  record.progress_current = record.progress_total = 7;
  runs.Update(record);
  auto run = runs.Find("r2");
  ASSERT_TRUE(run);
  EXPECT_EQ(run->state, "done");
  EXPECT_EQ(run->ended_ms, 1300);
  EXPECT_EQ(run->documents["jsonl"], "runs/r2/output.jsonl");
  EXPECT_EQ(run->progress_total, 7);
}

// Who sees what: an atendente sees only her own runs, even in her office; a gerente sees every run
// of his offices, or all runs with "*"; an administrador sees all runs, whatever offices he names.
// So zoe, an atendente with "*", sees nothing because she owns no run.
TEST(RunStoreTest, ListsWhatEachRoleMaySee) {
  TempStore store;
  RunStore runs(*store);
  runs.Record(NewRun("a2", "ana", "2", 1000));   // atendente of office 2
  runs.Record(NewRun("b3", "bia", "3", 2000));   // atendente of office 3
  runs.Record(NewRun("c0", "carla", "", 3000));  // a report without offices
  runs.Record(NewRun("g2", "gil", "2", 4000));   // the gerente's own
  struct Case {
    RunScope scope;
    std::vector<std::string> ids;  // newest first
  } cases[] = {
      {{"ana", Role::kAtendente, {"2"}}, {"a2"}},
      {{"gil", Role::kGerente, {"2"}}, {"g2", "a2"}},
      {{"gil", Role::kGerente, {"*"}}, {"g2", "c0", "b3", "a2"}},
      {{"root", Role::kAdministrador, {"1"}}, {"g2", "c0", "b3", "a2"}},
      {{"zoe", Role::kAtendente, {"*"}}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> ids;
    // An empty report name lists runs of any report, and 100 caps the result above the four stored
    // runs.
    for (const auto& run : runs.List(c.scope, "", 100)) ids.push_back(run.id);
    EXPECT_EQ(ids, c.ids) << c.scope.user;
  }
  RunScope admin{"root", Role::kAdministrador, {"*"}};
  // Naming a report narrows the list: only c0, with no office, is a "CountryListReport".
  EXPECT_EQ(runs.List(admin, "CountryListReport", 100).size(), 1u);
  // The limit cuts the newest-first list after its first two runs.
  EXPECT_EQ(runs.List(admin, "", 2).size(), 2u);
  // The static Visible judges one record against a scope: ana shares office 2 with g2 but, as an
  // atendente, sees only her own.
  EXPECT_FALSE(RunStore::Visible({"ana", Role::kAtendente, {"2"}}, *runs.Find("g2")));
}

// For gil (gerente of office 2) the runs seen, newest first, are a2b, g2 and a2. Skipping 3 then
// leaves nothing. If hidden runs counted in the skip, the three newest overall (a2b, g2, c0) would
// be passed over and a2 would remain. The last two admin cases show the upper creation bound
// leaves out b3, created exactly at 2000.
TEST(RunStoreTest, FindPagesOverTheRunsTheScopeSeesAndTheFilterNames) {
  TempStore store;
  RunStore runs(*store);
  runs.Record(NewRun("a2", "ana", "2", 1000));
  runs.Record(NewRun("b3", "bia", "3", 2000));
  runs.Record(NewRun("c0", "carla", "", 3000));
  runs.Record(NewRun("g2", "gil", "2", 4000));
  runs.Record(NewRun("a2b", "ana", "2", 5000));
  const RunScope gil{"gil", Role::kGerente, {"2"}}, ana{"ana", Role::kAtendente, {"2"}},
      admin{"root", Role::kAdministrador, {"*"}};
  struct Case {
    RunScope scope;
    RunFilter filter;
    size_t skip, count;
    std::vector<std::string> ids;  // newest first
  } cases[] = {
      // Runs out of sight are not counted in what a page passes over.
      {gil, {}, 1, 2, {"g2", "a2"}},
      {gil, {}, 3, 2, {}},
      {gil, {"", "bia"}, 0, 10, {}},
      {gil, {"SignStockReport", "ana"}, 0, 10, {"a2b", "a2"}},
      {ana, {"", "gil"}, 0, 10, {"a2b", "a2"}},  // an atendente's own, whoever is named
      {admin, {"", "", 1500, 3500}, 0, 10, {"c0", "b3"}},
      {admin, {"", "", 0, 2000}, 0, 10, {"a2"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> ids;
    for (const auto& run : runs.Find(c.scope, c.filter, c.skip, c.count)) ids.push_back(run.id);
    EXPECT_EQ(ids, c.ids) << c.scope.user << " " << c.filter.user << " skip " << c.skip;
  }
}

// InterruptUnfinished returns the runs it ended. With restarted set, the gone instance's queued
// and running runs fail with kInterruptedError, so 2. Otherwise only its running run fails with
// kAbandonedError, so 1. Done runs and runs of a live instance stay as they are, and the owner is
// never rewritten.
TEST(RunStoreTest, UnfinishedRunsOfAGoneInstanceFailAtTheNextStart) {
  // After a restart of the whole service its queued runs go too; with other
  // instances alive they wait for one of them.
  for (const bool restarted : {true, false}) {
    TempStore store;
    RunStore runs(*store);
    struct Case {
      const char* id;
      const char* owner;
      const char* state;
      const char* after_restart;
      const char* beside_others;
    };
    const std::vector<Case> cases = {
        {"q", "server-gone", "queued", "failed", "queued"},
        {"r", "server-gone", "running", "failed", "failed"},
        {"d", "server-gone", "done", "done", "done"},
        {"l", "server-alive", "running", "running", "running"},
        {"m", "server-alive", "queued", "queued", "queued"},
    };
    for (const Case& c : cases) {
      RunRecord run = NewRun(c.id, "ana", "2", 1000);
      run.owner = c.owner;
      runs.Record(run);
      // Queued cases stay as recorded; the others move to their state with start 1100.
      if (std::string(c.state) != "queued") runs.SetState(c.id, c.state, std::nullopt, 1100, std::nullopt);
    }
    // Only the owner "server-alive" counts as a living instance here.
    auto alive = [](const std::string& owner) { return owner == "server-alive"; };
    EXPECT_EQ(runs.InterruptUnfinished(5000, alive, restarted).size(), restarted ? 2u : 1u);
    for (const Case& c : cases) {
      auto run = runs.Find(c.id);
      const std::string after = restarted ? c.after_restart : c.beside_others;
      EXPECT_EQ(run->state, after) << c.id << restarted;
      EXPECT_EQ(run->owner, c.owner) << c.id;
      if (after == "failed") {
        EXPECT_EQ(run->error, restarted ? kInterruptedError : kAbandonedError);
        EXPECT_EQ(run->ended_ms, 5000);
      }
    }
    // Runs already ended by the first pass are not ended again, so a second pass finds nothing.
    EXPECT_TRUE(runs.InterruptUnfinished(6000, alive, restarted).empty());
  }
}

// A lease runs from the claim instant for the given length, so "lapsed" and "cancel" are held
// until 1500. Renew by the holder moves "live" to 9000. Claim takes an empty second argument for
// the run itself, and Renew and FindClaim name that same claim "run".
TEST(RunStoreTest, ALapsedLeaseEndsTheRunAndItsHolderWritesNoMore) {
  TempStore store;
  RunStore a(*store), b(*store);  // two instances on one store
  for (const char* id : {"lapsed", "live", "cancel"}) a.Record(NewRun(id, "ana", "2", 1000));
  ASSERT_TRUE(a.Claim("lapsed", "", "server-a", 1000, 500));
  ASSERT_TRUE(b.Claim("live", "", "server-b", 1000, 500));
  ASSERT_TRUE(a.Claim("cancel", "", "server-a", 1000, 500));
  EXPECT_FALSE(b.Claim("lapsed", "", "server-b", 1200));  // each run is claimed once
  b.Renew({{"live", "run"}}, "server-b", 9000);
  // Renewal by an instance that does not hold the claim is ignored, so the lease stays at 9000.
  a.Renew({{"live", "run"}}, "server-a", 99000);  // not its own: no change
  EXPECT_EQ(b.FindClaim("live", "run")->lease_until_ms, 9000);
  EXPECT_FALSE(b.FindClaim("nada", "run"));

  // A cancel of a run whose instance stopped ends it at once.
  EXPECT_TRUE(b.EndRunning("cancel", "cancelled", std::nullopt, 1800));
  // At 2000 only "lapsed" has a lease behind it that is still running: "live" was renewed to 9000
  // and "cancel" has already ended.
  EXPECT_EQ(b.EndLapsed(2000), std::vector<std::string>{"lapsed"});
  auto failed = b.Find("lapsed");
  EXPECT_EQ(failed->state, "failed");
  EXPECT_EQ(failed->error, kAbandonedError);
  EXPECT_EQ(failed->ended_ms, 2000);
  EXPECT_EQ(b.Find("live")->state, "running");
  EXPECT_EQ(b.Find("cancel")->state, "cancelled");
  // Ended runs are not ended twice, and EndRunning refuses a run that is no longer running.
  EXPECT_TRUE(b.EndLapsed(3000).empty());
  EXPECT_FALSE(b.EndRunning("lapsed", "cancelled", std::nullopt, 3000));

  // The stopped holder comes back: its result is not written over the end.
  RunRecord late = *a.Find("lapsed");
  late.state = "done";
  late.error.reset();
  late.owner = "server-a";
  late.documents = {{"jsonl", "runs/lapsed/output.jsonl"}};
  // Update returns false and writes nothing once the run has ended, so the abandoned error stays.
  EXPECT_FALSE(a.Update(late));
  EXPECT_EQ(a.Find("lapsed")->error, kAbandonedError);
  a.SetProgress("lapsed", 5, 5);
  // Progress of an ended run is not written either.
  EXPECT_EQ(a.Find("lapsed")->progress_current, 0);
  // The live holder writes its own, and documents join a done run.
  RunRecord done = *b.Find("live");
  done.state = "done";
  done.owner = "server-b";
  EXPECT_TRUE(b.Update(done));
  done.owner = "server-a";
  done.documents = {{"pdf", "runs/live/output.pdf"}};
  EXPECT_TRUE(a.Update(done));
  EXPECT_EQ(a.Find("live")->documents["pdf"], "runs/live/output.pdf");
}

// The "pdf" claim holds until 1000 + 500 = 1500. So ReleaseLapsed refuses at 1400 and frees it at
// 1600, and only then does another instance's Claim succeed.
TEST(RunStoreTest, ARenderingClaimIsTakenOverOnlyOnceItsLeaseLapsed) {
  TempStore store;
  RunStore a(*store), b(*store);
  a.Record(NewRun("r", "ana", "2", 1000));
  ASSERT_TRUE(a.Claim("r", "pdf", "server-a", 1000, 500));
  EXPECT_FALSE(b.Claim("r", "pdf", "server-b", 1200));
  EXPECT_FALSE(b.ReleaseLapsed("r", "pdf", 1400));
  EXPECT_EQ(b.ClaimOwner("r", "pdf"), "server-a");
  EXPECT_TRUE(b.ReleaseLapsed("r", "pdf", 1600));
  EXPECT_TRUE(b.Claim("r", "pdf", "server-b", 1600));
  EXPECT_EQ(a.ClaimOwner("r", "pdf"), "server-b");
}

// Announce stores an instance's name, place and lease end, and a second announce under one name
// replaces the lease. ForgetInstances(4000) drops server-b, whose lease ended at 3000, and keeps
// server-a at 8000. Withdraw of an unknown name changes nothing.
TEST(RunStoreTest, InstancesAnnounceThemselvesAndAreForgottenLongAfter) {
  TempStore store;
  RunStore runs(*store);
  runs.Announce({"server-a", "host:/srv", 5000});
  runs.Announce({"server-b", "other:/srv", 3000});
  runs.Announce({"server-a", "host:/srv", 8000});  // renewed
  runs.Withdraw("server-c");                        // unknown: nothing
  auto names = [&] {
    std::vector<std::string> found;
    for (const auto& instance : runs.Instances()) {
      found.push_back(instance.name + "@" + instance.place + "=" + std::to_string(instance.lease_until_ms));
    }
    // Sorted because the test asserts no order on Instances.
    std::sort(found.begin(), found.end());
    return found;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"server-a@host:/srv=8000", "server-b@other:/srv=3000"}));
  runs.ForgetInstances(4000);
  EXPECT_EQ(names(), std::vector<std::string>{"server-a@host:/srv=8000"});
  runs.Withdraw("server-a");
  EXPECT_TRUE(names().empty());
}

// WithDocuments lists only done runs that still hold documents, oldest end first: a ended at 2000
// and b at 3000. c lost its documents, and the failed f never had any.
TEST(RunStoreTest, ListsDoneRunsWithDocumentsOldestEndFirst) {
  TempStore store;
  RunStore runs(*store);
  for (const auto& [id, ended] : std::vector<std::pair<std::string, int64_t>>{{"b", 3000}, {"a", 2000}, {"c", 4000}}) {
    runs.Record(NewRun(id, "ana", "2", 1000));
    runs.SetState(id, "done", std::nullopt, 1100, ended);
    runs.SetDocuments(id, {{"jsonl", "runs/" + id + "/output.jsonl"}});
  }
  runs.SetDocuments("c", nlohmann::json::object());  // dropped
  runs.Record(NewRun("f", "ana", "2", 1000));
  runs.SetState("f", "failed", std::string("x"), 1100, 1500);
  std::vector<std::string> ids;
  for (const auto& run : runs.WithDocuments()) ids.push_back(run.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));
}

// QueuePosition counts from 1 among runs that are still waiting. With equal creation instants b1
// goes before b2 by id, so d is fifth.
TEST(RunStoreTest, QueuePositionCountsUnclaimedRunsAheadInTakingOrder) {
  TempStore store;
  RunStore runs(*store);
  // Created in this order; "b1" and "b2" at the same moment go by id.
  for (const auto& [id, created] :
       std::vector<std::pair<std::string, int64_t>>{{"a", 1000}, {"b2", 2000}, {"b1", 2000}, {"c", 3000}, {"d", 4000}}) {
    runs.Record(NewRun(id, "ana", "2", created));
  }
  EXPECT_EQ(runs.QueuePosition("a"), 1);
  EXPECT_EQ(runs.QueuePosition("b1"), 2);
  EXPECT_EQ(runs.QueuePosition("b2"), 3);
  EXPECT_EQ(runs.QueuePosition("d"), 5);
  // Claimed (by any instance), ended or cancelled runs no longer wait.
  ASSERT_TRUE(runs.Claim("a", "", "server-1", 5000));
  runs.SetState("b1", "cancelled", std::nullopt, std::nullopt, 5000);
  EXPECT_FALSE(runs.QueuePosition("a"));
  EXPECT_FALSE(runs.QueuePosition("b1"));
  EXPECT_EQ(runs.QueuePosition("b2"), 1);
  EXPECT_EQ(runs.QueuePosition("d"), 3);
  // An unknown id has no position.
  EXPECT_FALSE(runs.QueuePosition("nada"));
}

// receipt and list share key 2200 and receipt was created earlier (1500 before 2000), so it goes
// first. ledger, created at 1000, precedes the two ties at key 9000, which then go by id. late, at
// 9600, comes last.
TEST(RunStoreTest, RunsAreTakenByKeyAndPlacedAlike) {
  TempStore store;
  RunStore runs(*store);
  // {id, created, key}: a later run of smaller key goes first; equal keys
  // go by creation, then id.
  const std::vector<std::tuple<std::string, int64_t, int64_t>> queued = {
      {"ledger", 1000, 9000}, {"list", 2000, 2200}, {"receipt", 1500, 2200},
      {"late", 9500, 9600},   {"tie-b", 3000, 9000}, {"tie-a", 3000, 9000}};
  for (const auto& [id, created, key] : queued) {
    RunRecord run = NewRun(id, "ana", "", created);
    run.take_key = key;
    runs.Record(run);
  }
  const std::vector<std::string> order = {"receipt", "list", "ledger", "tie-a", "tie-b", "late"};
  std::vector<std::string> taken;
  for (const auto& run : runs.Queued(10)) taken.push_back(run.id);
  EXPECT_EQ(taken, order);
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(runs.QueuePosition(order[i]), static_cast<int64_t>(i + 1)) << order[i];
  }
  EXPECT_EQ(runs.Find("list")->take_key, 2200);
  ASSERT_TRUE(runs.Claim("receipt", "", "server-1", 5000));
  // Queued(1) gives only the head; once receipt is claimed it is list.
  EXPECT_EQ(runs.Queued(1).front().id, "list");
  // ledger moves from third to second once receipt no longer waits.
  EXPECT_EQ(runs.QueuePosition("ledger"), 2);
}

// RecentDurations gives ended minus started for the report's done runs, latest first, up to the
// limit. For the country list these are e 5070-5000=70, b 300 and a 50. The failed c and the
// queued q are left out, and d belongs to the other report.
TEST(RunStoreTest, RecentDurationsAreThoseOfTheReportsLatestDoneRuns) {
  TempStore store;
  RunStore runs(*store);
  // {id, office (which sets the report), state, started, ended}
  const std::vector<std::tuple<std::string, std::string, std::string, int64_t, int64_t>> ended = {
      {"a", "", "done", 1000, 1050},   {"b", "", "done", 2000, 2300},
      {"c", "", "failed", 3000, 3010}, {"d", "2", "done", 4000, 9000},
      {"e", "", "done", 5000, 5070}};
  for (const auto& [id, office, state, started, end] : ended) {
    // Each run is created 10 before it starts; only the start and end reach the duration.
    runs.Record(NewRun(id, "ana", office, started - 10));
    runs.SetState(id, state, std::nullopt, started, end);
  }
  runs.Record(NewRun("q", "ana", "", 6000));  // still queued
  EXPECT_EQ(runs.RecentDurations("CountryListReport", 10), (std::vector<int64_t>{70, 300, 50}));
  EXPECT_EQ(runs.RecentDurations("CountryListReport", 2), (std::vector<int64_t>{70, 300}));
  EXPECT_EQ(runs.RecentDurations("SignStockReport", 10), (std::vector<int64_t>{5000}));
  EXPECT_TRUE(runs.RecentDurations("Nada", 10).empty());
}

// Latest picks the person's newest run of the report by creation, whatever its state: "new" failed
// and is still returned, and bia has no country list run at all.
TEST(RunStoreTest, LatestIsThePersonsNewestRunOfThatReport) {
  TempStore store;
  RunStore runs(*store);
  runs.Record(NewRun("old", "ana", "2", 1000));
  runs.Record(NewRun("new", "ana", "3", 2000));
  runs.Record(NewRun("bias", "bia", "4", 3000));
  runs.Record(NewRun("plain", "ana", "", 4000));  // another report
  runs.SetState("new", "failed", std::string("x"), 2100, 2200);
  EXPECT_EQ(runs.Latest("ana", "SignStockReport")->id, "new");
  EXPECT_EQ(runs.Latest("bia", "SignStockReport")->id, "bias");
  EXPECT_EQ(runs.Latest("ana", "CountryListReport")->id, "plain");
  EXPECT_FALSE(runs.Latest("bia", "CountryListReport"));
}

}  // namespace
}  // namespace reportserver::store
