/*
 * Tests StreamSlots' two limits, the return of a slot when it is destroyed, a slot outliving the
 * last other owner, and that concurrent takers never see more open slots than the server limit.
 */
#include "host/report-server/http/stream_slots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace reportserver {
namespace {

TEST(StreamSlotsTest, LimitsPerPersonAndInAll) {
  // Each row takes slots in order; `taken` says which were given.
  const struct {
    const char* name;
    std::vector<std::string> people;
    std::vector<bool> taken;
  } cases[] = {
      {"one person up to their limit", {"ana", "ana", "ana"}, {true, true, false}},
      {"others keep their own", {"ana", "ana", "bia", "bia", "ana"}, {true, true, true, true, false}},
      {"the whole server's limit", {"ana", "bia", "caio", "davi", "eva", "eva"},
       {true, true, true, true, false, false}},
  };
  for (const auto& c : cases) {
    // A fresh StreamSlots per row, with 2 per person and 4 in all; held keeps each given slot
    // alive so it still counts.
    auto slots = StreamSlots::Make(2, 4);
    std::vector<std::unique_ptr<StreamSlot>> held;
    for (size_t i = 0; i < c.people.size(); ++i) {
      auto slot = slots->Take(c.people[i]);
      EXPECT_EQ(slot != nullptr, c.taken[i]) << c.name << ", slot " << i;
      if (slot) held.push_back(std::move(slot));
    }
  }
}

TEST(StreamSlotsTest, AnEndedStreamGivesItsSlotBack) {
  auto slots = StreamSlots::Make(1, 2);
  auto ana = slots->Take("ana");
  auto bia = slots->Take("bia");
  ASSERT_TRUE(ana && bia);
  // With two slots open the server is full, so caio is refused although he has none; ana also
  // already has her one.
  EXPECT_FALSE(slots->Take("caio"));
  EXPECT_FALSE(slots->Take("ana"));
  ana.reset();
  EXPECT_EQ(slots->OpenFor("ana"), 0u);
  auto caio = slots->Take("caio");
  EXPECT_TRUE(caio);
  caio.reset();
  // The returned slot is a temporary destroyed at the end of this statement, so only bia's slot
  // stays open.
  EXPECT_TRUE(slots->Take("ana"));  // taken and given back at once
  EXPECT_EQ(slots->Open(), 1u);
}

TEST(StreamSlotsTest, ASlotOutlivesItsOtherOwners) {
  auto slots = StreamSlots::Make(1, 1);
  auto slot = slots->Take("ana");
  slots.reset();
  slot.reset();  // must not touch freed memory (the sanitizers tell)
}

TEST(StreamSlotsTest, ManyThreadsNeverPassTheLimit) {
  auto slots = StreamSlots::Make(1000, 3);
  std::atomic<size_t> most{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&slots, &most, t] {
      for (int i = 0; i < 2000; ++i) {
        // The per-person limit of 1000 never binds here, so only the server limit of 3 is tested;
        // each slot ends with its loop iteration.
        auto slot = slots->Take(t % 2 ? "ana" : "bia");
        size_t open = slots->Open();
        size_t seen = most.load();
        // Raises most to open unless another thread has already stored a larger value.
        while (open > seen && !most.compare_exchange_weak(seen, open)) {
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_LE(most.load(), 3u);
  EXPECT_EQ(slots->Open(), 0u);
}

}  // namespace
}  // namespace reportserver
