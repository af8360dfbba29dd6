// Schedules kept in the store: who sees them, firing each due instant once
// whoever claims it, and deliveries picked up again after their instance
// is gone.
#include "host/report-server/store/schedules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/report-server/store/temp_store.h"

namespace reportserver::store {
namespace {

// Builds a weekly schedule with two formats, two recipients and a parameter whose "@" value stays
// unresolved. `next` also serves as the creation time, so schedules made with rising `next` list
// in that order.
ScheduleRecord NewSchedule(const std::string& id, const std::string& owner,
                           const std::string& office, int64_t next) {
  ScheduleRecord schedule;
  schedule.id = id;
  schedule.owner = owner;
  schedule.office = office;
  schedule.report = "SignStockReport";
  schedule.params = nlohmann::json::array({nlohmann::json::array({"pDataIni", "@inicio_mes"})});
  schedule.formats = {"pdf", "csv"};
  schedule.recipients = {"a@exemplo.test", "b@exemplo.test"};
  schedule.every = "week";
  schedule.at = "08:00";
  schedule.weekdays = {1, 5};
  schedule.next_ms = next;
  schedule.created_ms = next;
  return schedule;
}

TEST(ScheduleStoreTest, KeepsChangesAndRemovesASchedule) {
  TempStore store;
  ScheduleStore schedules(*store);
  schedules.Create(NewSchedule("s1", "gil", "2", 1000));
  auto kept = schedules.Find("s1");
  ASSERT_TRUE(kept);
  // The "@inicio_mes" value comes back as given.
  EXPECT_EQ(kept->params, nlohmann::json::parse(R"([["pDataIni", "@inicio_mes"]])"));
  EXPECT_EQ(kept->formats, (std::vector<std::string>{"pdf", "csv"}));
  EXPECT_EQ(kept->weekdays, (std::vector<int>{1, 5}));
  EXPECT_EQ(kept->owner, "gil");

  // Changes the kept fields in place, including pausing it, then writes the whole record back.
  kept->paused = true;
  kept->every = "month";
  kept->day = "last";
  kept->next_ms = 5000;
  schedules.Update(*kept);
  auto changed = schedules.Find("s1");
  EXPECT_TRUE(changed->paused);
  EXPECT_EQ(changed->day, "last");
  EXPECT_EQ(changed->next_ms, 5000);
  // next_ms 5000 is at or before 10000, yet a paused schedule is neither due nor counted for the
  // earliest next instant.
  EXPECT_TRUE(schedules.Due(10000).empty());  // paused
  EXPECT_FALSE(schedules.EarliestNext());

  EXPECT_TRUE(schedules.Remove("s1"));
  // The row is already gone, so the second removal reports false.
  EXPECT_FALSE(schedules.Remove("s1"));
  EXPECT_FALSE(schedules.Find("s1"));
}

// Three schedules created at 1, 2 and 3, so each expected list is in that order. A gerente of
// office "2" sees only g2, while with "*" they also see h3 and the office-less r0. The
// administrador sees all despite holding office "1". The atendente owns none, so sees none.
TEST(ScheduleStoreTest, ListsWhatEachRoleMaySee) {
  TempStore store;
  ScheduleStore schedules(*store);
  schedules.Create(NewSchedule("g2", "gil", "2", 1));
  schedules.Create(NewSchedule("h3", "hugo", "3", 2));
  schedules.Create(NewSchedule("r0", "root", "", 3));
  struct Case {
    RunScope scope;
    std::vector<std::string> ids;
  } cases[] = {
      {{"gil", Role::kGerente, {"2"}}, {"g2"}},
      {{"gil", Role::kGerente, {"*"}}, {"g2", "h3", "r0"}},
      {{"root", Role::kAdministrador, {"1"}}, {"g2", "h3", "r0"}},
      {{"ana", Role::kAtendente, {"2"}}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> ids;
    for (const auto& schedule : schedules.List(c.scope)) ids.push_back(schedule.id);
    EXPECT_EQ(ids, c.ids) << c.scope.user;
  }
}

TEST(ScheduleStoreTest, ADueFiringIsClaimedOnceAmongManyClaimers) {
  TempStore store;
  ScheduleStore schedules(*store);
  schedules.Create(NewSchedule("s", "gil", "2", 1000));
  // Due includes an instant equal to now (1000) and excludes one just before it (999).
  ASSERT_EQ(schedules.Due(1000).size(), 1u);
  EXPECT_TRUE(schedules.Due(999).empty());
  EXPECT_EQ(schedules.EarliestNext(), 1000);

  // Four threads claim the same instant 1000 at once; exactly one may win, and next moves from
  // 1000 to 2000.
  std::atomic<int> won{0};
  std::vector<std::thread> claimers;
  for (int i = 0; i < 4; ++i) {
    claimers.emplace_back([&, i] {
      if (schedules.ClaimFiring("s", 1000, {}, 1000, 2000, "server-" + std::to_string(i), 1001)) ++won;
    });
  }
  for (auto& claimer : claimers) claimer.join();
  EXPECT_EQ(won, 1);
  EXPECT_EQ(schedules.Find("s")->next_ms, 2000);
  // The same instant again, as a late instance would see it: refused.
  EXPECT_FALSE(schedules.ClaimFiring("s", 1000, {}, 1000, 2000, "late", 1002));

  // The run is attached to the firing claimed at 1000, which links run and schedule both ways.
  schedules.SetFiringRun("s", 1000, "run1");
  EXPECT_EQ(schedules.ScheduleOfRun("run1"), "s");
  EXPECT_EQ(schedules.LastRun("s"), "run1");
  // A manual firing at 5000 is later, so its run replaces run1 as the last run.
  schedules.RecordManualRun("s", "run2", "server-0", 5000);
  EXPECT_EQ(schedules.LastRun("s"), "run2");
  EXPECT_EQ(schedules.ScheduleOfRun("nada"), "");

  // Catching up: the missed instants are recorded, the latest one runs.
  EXPECT_TRUE(schedules.ClaimFiring("s", 2000, {2000, 3000}, 4000, 6000, "server-0", 4500));
  // The claim from 2000 (the current next) records 2000 and 3000 as missed, runs 4000 and moves
  // next to 6000.
  EXPECT_EQ(schedules.MissedCount("s"), 2);
}

TEST(ScheduleStoreTest, DeliveriesLeftRetryingByAGoneInstanceAreClaimedOnce) {
  TempStore store;
  ScheduleStore schedules(*store);
  // One record reused for three rows. The first is retrying under a gone instance, the second is
  // retrying under a live one, and the third is sent under the gone one. Only the first is
  // abandoned.
  DeliveryRecord delivery;
  delivery.run = "r1";
  delivery.schedule = "s";
  delivery.requested_by = "gil";
  delivery.formats = {"pdf", "csv"};
  delivery.state = "retrying";
  delivery.tries = 1;
  delivery.at_ms = 10;
  delivery.instance = "server-gone";
  delivery.recipient = "ocupado@exemplo.test";
  const int64_t left = schedules.AddDelivery(delivery);
  delivery.instance = "server-alive";
  delivery.recipient = "outro@exemplo.test";
  schedules.AddDelivery(delivery);
  delivery.instance = "server-gone";
  delivery.state = "sent";
  schedules.AddDelivery(delivery);

  // The claimers are alive themselves: a claimed delivery is never taken again.
  auto alive = [](const std::string& instance) { return instance != "server-gone"; };
  std::vector<DeliveryRecord> first, second;
  // Two claimers race on the same rows; between them they must get exactly one delivery.
  std::thread a([&] { first = schedules.ClaimAbandoned("server-a", alive); });
  std::thread b([&] { second = schedules.ClaimAbandoned("server-b", alive); });
  a.join();
  b.join();
  ASSERT_EQ(first.size() + second.size(), 1u);
  const DeliveryRecord& claimed = first.empty() ? second[0] : first[0];
  EXPECT_EQ(claimed.id, left);
  EXPECT_EQ(claimed.formats, (std::vector<std::string>{"pdf", "csv"}));
  // The claim keeps the delivery's formats and its try count.
  EXPECT_EQ(claimed.tries, 1);

  schedules.SetDelivery(left, "failed", "451 4.3.0 tente mais tarde", 3, 20);
  auto of_run = schedules.DeliveriesOfRun("r1");
  // Every row of the run comes back, whatever its state or instance.
  ASSERT_EQ(of_run.size(), 3u);
  auto recorded = schedules.DeliveriesOfSchedule("s", 10);
  auto it = std::find_if(recorded.begin(), recorded.end(), [&](auto& d) { return d.id == left; });
  ASSERT_NE(it, recorded.end());
  EXPECT_EQ(it->state, "failed");
  EXPECT_EQ(it->detail, "451 4.3.0 tente mais tarde");
  EXPECT_EQ(it->tries, 3);
  // The claimed row is now failed and the other retrying one has a live instance, so nothing is
  // left to claim.
  EXPECT_TRUE(schedules.ClaimAbandoned("server-c", alive).empty());
}

}  // namespace
}  // namespace reportserver::store
