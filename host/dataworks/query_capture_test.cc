// The benchmarks' query capture: each query the wrapper passes on is written
// before it runs, refused ones too, and reads back with its values intact.
#include "host/dataworks/query_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "host/dataworks/client_dataset.h"
#include "host/vcl/exceptions.h"

namespace dataworks {
namespace {

namespace fs = std::filesystem;

// Answers every query with an empty dataset, and refuses the text "falha".
class StubSource : public TnQuerySource {
 public:
  std::unique_ptr<TnClientDataSet> Run(const std::string& sql, const vcl::VariantArray&) override {
    // Throwing for one fixed text lets the test show that a refused query is written before its
    // refusal.
    if (sql == "falha") throw vcl::Exception("recusada");
    return std::make_unique<TnClientDataSet>();
  }
};

class QueryCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps this file apart from test processes running at the same time.
    path_ = fs::temp_directory_path() / ("agency-capture-" + std::to_string(::getpid()) + ".jsonl");
    // The wrapper appends, so a leftover file from an earlier run would add lines to the count.
    fs::remove(path_);
  }
  void TearDown() override { fs::remove(path_); }
  fs::path path_;
};

TEST_F(QueryCaptureTest, EveryQueryIsWrittenBeforeItRunsAndReadsBack) {
  // One value of each alternative. "\xff" makes the text invalid UTF-8, so it must travel in the
  // bytes form and still come back equal.
  const vcl::VariantArray values{int64_t{7}, 1.0, vcl::DateTimeValue{45000.25}, vcl::Null{},
                                 std::string("Brás\xff"), false};
  {
    // The block ends the wrapper's life, which closes its file before the file is read.
    TnCapturingSource capture(std::make_unique<StubSource>(), path_.string());
    capture.Run("select 1 from rdb$database", {});
    // The stub throws, but the query's line is already in the file.
    EXPECT_THROW(capture.Run("falha", {int64_t{1}}), vcl::Exception);
    capture.Run("select :a, :b from T", values);
  }
  const std::vector<TnCapturedQuery> queries = ReadCapturedQueries(path_.string());
  ASSERT_EQ(queries.size(), 3u);
  EXPECT_EQ(queries[0].sql, "select 1 from rdb$database");
  EXPECT_TRUE(queries[0].values.empty());
  // The refused query keeps its place, second in run order.
  EXPECT_EQ(queries[1].sql, "falha");
  // Comparing the whole array checks every alternative and value, including the non-UTF-8 text.
  EXPECT_EQ(queries[2].values, values);
}

TEST_F(QueryCaptureTest, UnreadableOrUnwritableFilesAreNamed) {
  EXPECT_THROW(TnCapturingSource(std::make_unique<StubSource>(), "/nao/existe/captura.jsonl"),
               vcl::Exception);
  // SetUp removed the file, so reading it must fail.
  EXPECT_THROW(ReadCapturedQueries(path_.string()), vcl::Exception);
  // The first line is a valid query. The second has a number for sql and no values, so the read
  // must fail there.
  std::ofstream(path_) << R"({"sql":"select 1","values":[]})" << "\n{\"sql\":1}\n";
  try {
    ReadCapturedQueries(path_.string());
    ADD_FAILURE() << "read a line that is not a query";
  } catch (const vcl::Exception& e) {
    // rfind from position 0 returns 0 only when the message starts with the prefix, here the
    // second line of the file.
    EXPECT_EQ(std::string(e.what()).rfind("linha 2 de '" + path_.string() + "'", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace dataworks
