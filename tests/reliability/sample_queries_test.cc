// Every report plug-in, run through report-host on the seeded sample database
// with the query capture on (BENCH_CAPTURE): every query a report
// sends must run again on the agency schema as captured and find rows, with
// the layouts' defaults and on the days agency-seed fills on purpose. The
// texts checked are the ones the plug-ins send, so they cannot drift from a
// copy, and a change of the sample data that leaves a report's query empty
// shows here.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/dataworks/client_dataset.h"
#include "host/dataworks/connection.h"
#include "host/dataworks/query_capture.h"
#include "tests/reliability/reliability_support.h"

namespace {

struct Case {
  std::string report;
  std::vector<std::string> params;  // NAME=VALUE after the layout's defaults
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.report + (info.param.params.empty() ? "" : "_" + std::to_string(info.index));
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const std::string& report : reliability::ReportPlugins()) cases.push_back({report, {}});
  // The days and months the sample data fills on purpose, besides the
  // layouts' defaults.
  cases.push_back({"KeyReceiptReport", {"pDataMovimento=20/12/2024"}});
  cases.push_back({"SignMovementReport", {"pDataInicial=01/06/2024", "pDataFinal=30/06/2024"}});
  return cases;
}

class SampleQueriesTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    database_ = reliability::SeededDatabaseCopy();
    work_ = database_ + ".run";
  }
  void TearDown() override { reliability::RemoveDatabaseCopy(database_); }

  std::string database_;
  std::string work_;
};

TEST_P(SampleQueriesTest, EveryCapturedQueryRunsAndFindsTheSampleRows) {
  const Case& c = GetParam();
  const std::string capture = work_ + ".queries.jsonl";
  const std::string err = work_ + ".err";
  std::vector<std::string> argv = {reliability::BuildDir() + "/bin/report-host", "--database",
                                   database_, "--format", "jsonl", "--output", "/dev/null",
                                   c.report};
  argv.insert(argv.end(), c.params.begin(), c.params.end());
  const auto result = reliability::RunProcess(
      argv, 300, "/dev/null", err, {"BENCH_CAPTURE=" + capture});
  ASSERT_EQ(result.exit_code, 0) << reliability::ReadFile(err);

  const std::vector<dataworks::TnCapturedQuery> queries = dataworks::ReadCapturedQueries(capture);
  ASSERT_FALSE(queries.empty()) << "nothing was captured";
  auto connection = dataworks::TnConnection::Open(database_);
  int empty = 0;
  std::string shown;
  for (const dataworks::TnCapturedQuery& q : queries) {
    SCOPED_TRACE(q.sql);
    std::unique_ptr<dataworks::TnClientDataSet> rows;
    ASSERT_NO_THROW(rows = connection->Query(q.sql, q.values));
    const int count = rows->RecordCount();
    if (count == 0) ++empty;
    shown += "\n  " + std::to_string(count) + " rows: " + q.sql.substr(0, 120);
  }
  EXPECT_EQ(empty, 0) << queries.size() << " queries:" << shown;
}

INSTANTIATE_TEST_SUITE_P(Reports, SampleQueriesTest, ::testing::ValuesIn(Cases()), CaseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SampleQueriesTest);

}  // namespace
