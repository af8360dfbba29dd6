// Recording and replaying query results (the host's --record / --replay), and
// the message when the Firebird client library cannot be loaded.
#include "host/dataworks/query_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "host/dataworks/client_dataset.h"
#include "host/dataworks/connection.h"
#include "host/dataworks/fault_injection.h"
#include "host/dataworks/fbclient_loader.h"
#include "host/vcl/exceptions.h"
#include "tests/support/test_database.h"

namespace dataworks {
namespace {

namespace fs = std::filesystem;

// Every column type, nulls, a text blob and a binary blob that is not UTF-8.
constexpr const char* kQuery =
    "select cast(:pCodigo as integer) as CODIGO, cast(7 as smallint) as PEQUENO,"
    " cast(9007199254740993 as bigint) as GRANDE, cast(0.1 as double precision) as FRACAO,"
    " cast(1234.5678 as numeric(18,4)) as VALOR, date '2024-02-29' as DIA,"
    " timestamp '2024-02-29 13:45:10' as MOMENTO, time '08:30:00' as HORA,"
    " 'São Paulo ' as TEXTO, cast(null as varchar(10)) as NADA, true as SIM,"
    " cast('linha 1' || ascii_char(10) || 'ação' as blob sub_type text) as MEMO,"
    " cast(x'00FF80' as blob sub_type 0) as BINARIO"
    " from rdb$database union all"
    " select cast(:pCodigo as integer) + 1, null, null, null, null, null, null, null,"
    " cast(:pNome as varchar(20)), null, false,"
    " null, null from rdb$database";

class QueryLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // CTest runs each case as a process of its own, two at a time, and the
    // sanitizers' allocator gives the fixture the same address in each: the
    // process id keeps their folders apart.
    dir_ = fs::temp_directory_path() /
           ("agency-query-log-" + std::to_string(::getpid()) + "-" +
            std::to_string(reinterpret_cast<uintptr_t>(this)));
    // A leftover folder would spoil the file counts the tests check.
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A second connection to the test database that records into dir_.
  std::unique_ptr<TnConnection> Recording() {
    return TnConnection::Open(db_.Path(), {}, {.record_directory = dir_.string()});
  }

  testing_support::TestDatabase db_{false};
  fs::path dir_;
};

// Compares names and types, then every cell by nullness and AsString text, walking both datasets
// in step. ASSERT on the counts stops the walk when they differ.
void ExpectSameRows(TnClientDataSet& a, TnClientDataSet& b) {
  ASSERT_EQ(a.FieldCount(), b.FieldCount());
  ASSERT_EQ(a.RecordCount(), b.RecordCount());
  for (int i = 0; i < a.FieldCount(); ++i) {
    EXPECT_EQ(a.Fields(i).FieldName(), b.Fields(i).FieldName());
    EXPECT_EQ(a.Fields(i).DataType(), b.Fields(i).DataType()) << a.Fields(i).FieldName();
  }
  // The comma expressions rewind and advance both cursors together.
  for (a.First(), b.First(); !a.Eof(); a.Next(), b.Next()) {
    for (int i = 0; i < a.FieldCount(); ++i) {
      const std::string name = a.Fields(i).FieldName();
      EXPECT_EQ(a.Fields(i).IsNull(), b.Fields(i).IsNull()) << name;
      EXPECT_EQ(a.Fields(i).AsString(), b.Fields(i).AsString()) << name;
    }
  }
}

TEST_F(QueryLogTest, ReplayServesTheRecordedRowsByTextAndValues) {
  auto recording = Recording();
  // An integer and a non-ASCII text as the parameter values, so the text's UTF-8 form is part of
  // the hashed key.
  const vcl::VariantArray values{int64_t{41}, std::string("Brás")};
  auto recorded = recording->Query(kQuery, values);
  EXPECT_EQ(recorded->RecNo(), 1);  // the cursor stays on the first row
  // The second run hashes to the same name and truncates that file.
  recording->Query(kQuery, values);  // the same query keeps one file
  // Counts the entries in dir_: there must be exactly one file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  auto replay = TnConnection::Replay(dir_.string());
  auto served = replay->Query(kQuery, values);
  ExpectSameRows(*recorded, *served);
  served->First();
  // Compared exactly: the double must keep the same value through JSON.
  EXPECT_EQ(served->FieldByName("FRACAO").AsFloat(), 0.1);
  // Above 2^53, so an exact match shows the bigint stayed an integer.
  EXPECT_EQ(served->FieldByName("GRANDE").AsLargeInt(), 9007199254740993);
  // The blob's three bytes, NUL included, come back through the hex form.
  EXPECT_EQ(served->FieldByName("BINARIO").AsString(), std::string("\0\xff\x80", 3));

  // Another value or another text is not what was recorded.
  for (const auto& [sql, other] :
       {std::pair{std::string(kQuery), vcl::VariantArray{int64_t{42}, std::string("Brás")}},
        std::pair{std::string(kQuery) + " ", values}}) {
    try {
      replay->Query(sql, other);
      ADD_FAILURE() << "served a query that was not recorded";
    } catch (const vcl::Exception& e) {
      EXPECT_EQ(std::string(e.what()).rfind("consulta não gravada em '" + dir_.string() + "': ", 0), 0u)
          << e.what();
    }
  }
}

TEST_F(QueryLogTest, AQueryTheEngineRefusedFailsAlikeOnReplay) {
  auto recording = Recording();
  // Returns the raised message, or a marker when nothing was raised, so a missing exception shows
  // up in the comparison.
  auto message_of = [](TnConnection& connection) -> std::string {
    try {
      connection.Query("select CODIGO from NAO_EXISTE where CODIGO = :p", {int64_t{1}});
    } catch (const vcl::Exception& e) {
      return e.what();
    }
    return "(no exception)";
  };
  const std::string engine_message = message_of(*recording);
  // The engine's message names the missing table.
  EXPECT_NE(engine_message.find("NAO_EXISTE"), std::string::npos) << engine_message;
  // The replay raises the same text, taken from the recording's error entry.
  EXPECT_EQ(message_of(*TnConnection::Replay(dir_.string())), engine_message);
}

TEST_F(QueryLogTest, ASimulatedFaultIsNeverRecorded) {
  auto recording = Recording();
  const std::string sql = "select RDB$RELATION_ID from RDB$RELATIONS rows 3";
  FailQueryNumber(1);
  EXPECT_THROW(recording->Query(sql, {}), vcl::Exception);
  FailFetchNumber(2);
  EXPECT_THROW(recording->Query(sql, {}), vcl::Exception);
  ResetFaults();
  // The second query reached the engine, and its rows were kept whole.
  auto replay = TnConnection::Replay(dir_.string());
  // The rows clause limits the query to three rows, and the replay serves all three from the one
  // file.
  EXPECT_EQ(replay->Query(sql, {})->RecordCount(), 3);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(QueryLogTest, ReplayOfAMissingDirectoryIsRefused) {
  // SetUp removed dir_, so this path does not exist.
  EXPECT_THROW(TnConnection::Replay((dir_ / "nada").string()), vcl::Exception);
}

TEST_F(QueryLogTest, AReplayCannotWrite) {
  // The directory must exist so the replay opens, and only the write transaction is tested.
  fs::create_directories(dir_);
  auto replay = TnConnection::Replay(dir_.string());
  try {
    TnWriteTransaction transaction(*replay);
    ADD_FAILURE() << "a replay opened a write transaction";
  } catch (const vcl::Exception& e) {
    EXPECT_NE(std::string(e.what()).find("não escreve no banco de dados"), std::string::npos)
        << e.what();
  }
}

TEST(FirebirdClientTest, AMissingClientLibraryIsNamedInTheMessage) {
  // The value is copied at once, because setenv may overwrite the storage getenv returned. It is
  // restored at the end so later tests in the process see the variable as it was.
  const char* before = std::getenv("AGENCY_FBCLIENT");
  const std::string saved = before ? before : "";
  setenv("AGENCY_FBCLIENT", "/nao/existe/libfbclient.so", 1);
  try {
    fb::LoadClientMaster();
    ADD_FAILURE() << "loaded a client that does not exist";
  } catch (const vcl::Exception& e) {
    // Checks only the prefix; the loader's reason follows the parenthesis.
    EXPECT_EQ(std::string(e.what()).rfind(
                  "Cliente do Firebird não encontrado: não foi possível carregar "
                  "'/nao/existe/libfbclient.so' (",
                  0),
              0u)
        << e.what();
  }
  // Restores the variable, or removes it when it was not set before.
  if (before) {
    setenv("AGENCY_FBCLIENT", saved.c_str(), 1);
  } else {
    unsetenv("AGENCY_FBCLIENT");
  }
}

}  // namespace
}  // namespace dataworks
