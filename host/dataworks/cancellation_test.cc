#include "host/dataworks/cancellation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "host/dataworks/client_dataset.h"
#include "host/dataworks/connection.h"
#include "host/vcl/exceptions.h"
#include "tests/support/test_database.h"

namespace dataworks {
namespace {

using testing_support::TestDatabase;

std::string MessageOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const vcl::Exception& error) {
    return error.Message();
  }
  return "(no exception)";
}

// Runs for several seconds on any machine: a cancel that does not reach the
// engine lets it finish and return its count.
constexpr const char* kLongQuery =
    "select count(*) from rdb$fields a, rdb$fields b, rdb$fields c";

int64_t Answer(TnConnection& connection) {
  return connection.Query("select 42 from rdb$database", {})->Fields(0).AsLargeInt();
}

TEST(CancellationTest, ACancelBeforeTheAttachRefusesItAndLeavesTheDatabaseUsable) {
  TestDatabase db(false);
  TnCancellation cancellation;
  cancellation.Cancel();
  EXPECT_EQ(MessageOf([&] { TnConnection::Open(db.Path(), {}, {}, &cancellation); }),
            kRunCancelled);
  EXPECT_EQ(Answer(*TnConnection::Open(db.Path())), 42);
}

TEST(CancellationTest, ACancelFromAnotherThreadStopsTheRunningQuery) {
  TestDatabase db(false);
  TnCancellation cancellation;
  auto connection = TnConnection::Open(db.Path(), {}, {}, &cancellation);
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancellation.Cancel();
  });
  const std::string message = MessageOf([&] { connection->Query(kLongQuery, {}); });
  canceller.join();
  EXPECT_NE(message, "(no exception)");
  EXPECT_TRUE(cancellation.Cancelled());
  // The connection detaches cleanly; a cancel after that reaches nothing, and
  // the database serves the next connection.
  connection.reset();
  cancellation.Cancel();
  EXPECT_EQ(Answer(*TnConnection::Open(db.Path())), 42);
}

TEST(CancellationTest, ACancelBetweenQueriesStopsTheNextOne) {
  TestDatabase db(false);
  TnCancellation cancellation;
  auto connection = TnConnection::Open(db.Path(), {}, {}, &cancellation);
  EXPECT_EQ(Answer(*connection), 42);
  cancellation.Cancel();
  EXPECT_EQ(MessageOf([&] { Answer(*connection); }), kRunCancelled);
}

}  // namespace
}  // namespace dataworks
