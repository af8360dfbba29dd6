/*
 * Checks TnConnection, TnWriteTransaction, ExecuteScript and the fault hooks against a
 * TestDatabase, each test writing its rows through that database's Exec and reading them back with
 * Query. QueryTest gives each test a database of its own, and StatementReuseTest extends it to
 * count, through the engine's monitoring tables, the prepared statements the connection keeps.
 * Errors are compared by message text, caught by MessageOf. The fault tests arm a count of queries
 * or fetched rows with FailQueryNumber or FailFetchNumber and then run queries until it fires.
 */
#include "host/dataworks/connection.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstdio>

#include "host/dataworks/client_dataset.h"
#include "host/dataworks/fault_injection.h"
#include "host/vcl/datetime.h"
#include "host/vcl/exceptions.h"
#include "tests/support/test_database.h"

namespace dataworks {
namespace {

using testing_support::TestDatabase;
using vcl::TFieldType;

// Turns a vcl::Exception into its message so that a test can search it; a body that returns gives
// "(no exception)", and any other exception type escapes and fails the test.
std::string MessageOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const vcl::Exception& error) {
    return error.Message();
  }
  return "(no exception)";
}

// Each test of the fixture gets a new TestDatabase, and connection() is that database's
// connection.
class QueryTest : public ::testing::Test {
 protected:
  TestDatabase db_{false};
  TnConnection& connection() { return db_.Connection(); }
};

// Every standard column type, written through parameters and read back.
TEST_F(QueryTest, EveryColumnTypeIsReadBack) {
  // One column per type the dataset maps; VN has character set none, so it keeps raw bytes, which
  // the read must repair.
  db_.Exec(
      "create table ALLTYPES ("
      " SI smallint, I integer, BI bigint, N2 numeric(15,2), D4 decimal(18,4),"
      " N6 numeric(18,6), N1 numeric(4,1), F float, DP double precision,"
      " C char(10), V varchar(20), VN varchar(20) character set none,"
      " DT date, TM time, TS timestamp, B boolean,"
      " MT blob sub_type text, MB blob sub_type binary)");
  // A leap day, and a moment on it with 250 ms, so that both the date and the fraction of a second
  // are checked.
  const vcl::TDateTime day = vcl::EncodeDate(2024, 2, 29);
  const vcl::TDateTime moment = day + vcl::EncodeTime(13, 45, 30, 250);
  // A 100000-character memo checks that a long blob comes back whole.
  const std::string long_text(100000, 'x');
  // BI is 2^53 + 1, which a double cannot hold, so it must travel as an integer; VN gets its byte
  // from a SQL literal rather than a parameter, so the E9 byte is stored unconverted.
  db_.Exec(
      "insert into ALLTYPES values (:si, :i, :bi, :n2, :d4, :n6, :n1, :f, :dp, :c, :v,"
      " 'caf' || x'E9', :dt, :tm, :ts, :b, :mt, :mb)",
      {int64_t{-7}, int64_t{123456}, int64_t{9007199254740993}, 1234.56, std::string("0.5"),
       std::string("2.0000125"), std::string("-12.3"), 1.5, 0.1, std::string("ab  "),
       std::string("São Paulo  "), vcl::DateTimeValue{day}, vcl::DateTimeValue{moment},
       vcl::DateTimeValue{moment}, true, "memo ção " + long_text, std::string("\x01\x00\xff", 3)});
  db_.Exec("insert into ALLTYPES (SI) values (null)");

  // The row with SI = -7 comes first; the all-null row, last because of "nulls last", is checked
  // after Next.
  auto ds = connection().Query("select * from ALLTYPES order by SI nulls last", {});
  ASSERT_EQ(ds->RecordCount(), 2);
  struct Expected { const char* name; TFieldType type; };
  const Expected kTypes[] = {
      {"SI", TFieldType::ftSmallint}, {"I", TFieldType::ftInteger},
      {"BI", TFieldType::ftLargeint}, {"N2", TFieldType::ftCurrency},
      {"D4", TFieldType::ftCurrency}, {"N6", TFieldType::ftCurrency},
      {"N1", TFieldType::ftCurrency}, {"F", TFieldType::ftFloat},
      {"DP", TFieldType::ftFloat},    {"C", TFieldType::ftString},
      {"V", TFieldType::ftString},    {"VN", TFieldType::ftString},
      {"DT", TFieldType::ftDate},     {"TM", TFieldType::ftTime},
      {"TS", TFieldType::ftDateTime}, {"B", TFieldType::ftBoolean},
      {"MT", TFieldType::ftMemo},     {"MB", TFieldType::ftBlob}};
  ASSERT_EQ(ds->FieldCount(), static_cast<int>(std::size(kTypes)));
  for (const Expected& e : kTypes) {
    EXPECT_EQ(ds->FieldByName(e.name).DataType(), e.type) << e.name;
  }

  EXPECT_EQ(ds->FieldByName("SI").AsInteger(), -7);
  EXPECT_EQ(ds->FieldByName("I").AsInteger(), 123456);
  EXPECT_EQ(ds->FieldByName("BI").AsLargeInt(), 9007199254740993);
  // AsCurrency keeps four decimals: 1234.56 gives 12345600, 0.5 gives 5000 and -12.3 gives
  // -123000.
  EXPECT_EQ(ds->FieldByName("N2").AsCurrency().scaled, 12345600);
  EXPECT_EQ(ds->FieldByName("D4").AsCurrency().scaled, 5000);
  EXPECT_EQ(ds->FieldByName("N6").AsCurrency().scaled, 20000);  // 2.0000125 rounds to 2.0000
  EXPECT_EQ(ds->FieldByName("N1").AsCurrency().scaled, -123000);
  EXPECT_DOUBLE_EQ(ds->FieldByName("F").AsFloat(), 1.5);
  EXPECT_DOUBLE_EQ(ds->FieldByName("DP").AsFloat(), 0.1);
  EXPECT_EQ(ds->FieldByName("C").AsString(), "ab");  // CHAR loses its padding
  EXPECT_EQ(ds->FieldByName("V").AsString(), "São Paulo  ");  // VARCHAR exactly as stored
  EXPECT_EQ(ds->FieldByName("VN").AsString(), "café");  // Windows-1252 byte repaired
  EXPECT_EQ(ds->FieldByName("DT").AsDateTime(), day);
  // A TIME value reads as a fraction of a day, so it is compared with the moment minus its date.
  EXPECT_NEAR(ds->FieldByName("TM").AsDateTime(), moment - day, 1e-9);
  EXPECT_NEAR(ds->FieldByName("TS").AsDateTime(), moment, 1e-9);
  EXPECT_TRUE(ds->FieldByName("B").AsBoolean());
  EXPECT_EQ(ds->FieldByName("MT").AsString(), "memo ção " + long_text);
  EXPECT_EQ(ds->FieldByName("MB").AsString(), std::string("\x01\x00\xff", 3));

  ds->Next();
  for (int i = 0; i < ds->FieldCount(); ++i) {
    EXPECT_TRUE(ds->Fields(i).IsNull()) << ds->Fields(i).FieldName();
  }
}

TEST_F(QueryTest, ScaledNumbersConvertExactlyAtEveryScale) {
  db_.Exec("create table MONEY (A numeric(9,2), B numeric(18,4), C numeric(18,8), D numeric(18,3))");
  db_.Exec("insert into MONEY values (-0.01, 922337203685.4775, -1.00005, 12345678901234.567)");
  auto ds = connection().Query("select * from MONEY", {});
  // At four decimals, -0.01 is -100, and 922337203685.4775 is 9223372036854775; -1.00005 is
  // -10000.5, which rounds to -10001, and 12345678901234.567 is 123456789012345670.
  EXPECT_EQ(ds->FieldByName("A").AsCurrency().scaled, -100);
  EXPECT_EQ(ds->FieldByName("B").AsCurrency().scaled, 9223372036854775);
  EXPECT_EQ(ds->FieldByName("C").AsCurrency().scaled, -10001);  // half away from zero
  EXPECT_EQ(ds->FieldByName("D").AsCurrency().scaled, 123456789012345670);
}

TEST_F(QueryTest, RepeatedParameterNamesTakeOneValueEach) {
  db_.Exec("create table T (A integer, B varchar(30), C date)");
  for (int i = 1; i <= 6; ++i) {
    db_.Exec("insert into T values (:a, :b, :c)",
             {int64_t{i}, "n" + std::to_string(i), vcl::DateTimeValue{vcl::EncodeDate(2024, 1, i)}});
  }
  // Four values for five occurrences: :pX and :PX take the same value (2), so names match
  // regardless of case. The date bound keeps rows 2 to 6, and B <> 'n5' drops row 5, so only A = 2
  // remains.
  auto ds = connection().Query(
      "select A from T where (A = :pX or A = :pY + :PX) and B <> :pName and C >= :pDate "
      "order by A",
      {int64_t{2}, int64_t{3}, std::string("n5"), vcl::DateTimeValue{vcl::EncodeDate(2024, 1, 2)}});
  // A = 2 or A = 3 + 2, except the row named n5.
  ASSERT_EQ(ds->RecordCount(), 1);
  EXPECT_EQ(ds->FieldByName("A").AsInteger(), 2);

  // A Null value and an empty array bind nulls.
  auto none = connection().Query("select count(*) as N from T where A = :p", {vcl::Null{}});
  EXPECT_EQ(none->FieldByName("N").AsInteger(), 0);
  // With no values the one parameter binds null, so ":p is null" holds for all 6 rows.
  auto all = connection().Query("select count(*) as N from T where :p is null", {});
  EXPECT_EQ(all->FieldByName("N").AsInteger(), 6);
  // A text with quotes is a value, never SQL.
  auto hostile = connection().Query("select count(*) as N from T where B = :p",
                                    {std::string("x' or '1'='1")});
  EXPECT_EQ(hostile->FieldByName("N").AsInteger(), 0);
}

TEST_F(QueryTest, WrongNumberOfValuesIsRefused) {
  // Two parameters and one value: the message names the 2 parameters expected.
  EXPECT_NE(MessageOf([&] {
              connection().Query("select 1 from RDB$DATABASE where 1 = :a and 2 = :b",
                                 {int64_t{1}});
            }).find("2 parâmetro(s)"),
            std::string::npos);
}

// Query runs in a read-only transaction, so insert and delete fail with the engine's message, and
// the one row stays.
TEST_F(QueryTest, QueriesCannotWrite) {
  db_.Exec("create table T (A integer)");
  db_.Exec("insert into T values (1)");
  std::string message = MessageOf([&] { connection().Query("insert into T values (1)", {}); });
  EXPECT_NE(message.find("read-only transaction"), std::string::npos) << message;
  message = MessageOf([&] { connection().Query("delete from T", {}); });
  EXPECT_NE(message.find("read-only transaction"), std::string::npos) << message;
  EXPECT_EQ(connection().Query("select count(*) as N from T", {})->FieldByName("N").AsInteger(), 1);
}

TEST_F(QueryTest, EngineErrorsCarryTheEngineMessage) {
  std::string message = MessageOf([&] { connection().Query("select * from NO_SUCH_TABLE", {}); });
  EXPECT_NE(message.find("Table unknown"), std::string::npos) << message;
  EXPECT_NE(message.find("NO_SUCH_TABLE"), std::string::npos) << message;
}

// A repeated alias gets a suffix: the second X becomes X_1.
TEST_F(QueryTest, ColumnsAreNamedByTheirAliasesAndKeptDistinct) {
  auto ds = connection().Query(
      "select 1 as CODIGO, 2 as \"Nome\", r.RDB$RELATION_ID as X, r.RDB$RELATION_ID as X "
      "from RDB$DATABASE r",
      {});
  ASSERT_EQ(ds->FieldCount(), 4);
  EXPECT_EQ(ds->Fields(0).FieldName(), "CODIGO");
  EXPECT_EQ(ds->Fields(1).FieldName(), "Nome");
  EXPECT_EQ(ds->Fields(2).FieldName(), "X");
  EXPECT_EQ(ds->Fields(3).FieldName(), "X_1");
}

// The 1000 rows go in through one prepared statement and one commit.
TEST_F(QueryTest, FetchesManyRows) {
  db_.Exec("create table D (I integer)");
  {
    TnWriteTransaction write(connection());
    auto insert = write.Prepare("insert into D values (:i)");
    for (int i = 0; i < 1000; ++i) insert.Execute({int64_t{i}});
    write.Commit();
  }
  // Rows with a.I < 200 cross joined with all 1000 give 200000 rows; K = a.I * 1000 + b.I,
  // ordered, so row n has K = n and T = n / 1000 (row 1234 is a.I 1, b.I 234).
  auto rows = connection().Query(
      "select a.I * 1000 + b.I as K, cast(a.I as varchar(10)) as T from D a cross join D b "
      "where a.I < :n order by 1",
      {int64_t{200}});
  ASSERT_EQ(rows->RecordCount(), 200000);
  // Every row in its place and with its own values, across the batches the
  // rows are fetched in.
  int64_t expected = 0;
  for (rows->First(); !rows->Eof(); rows->Next(), ++expected) {
    ASSERT_EQ(rows->Fields(0).AsLargeInt(), expected);
    ASSERT_EQ(rows->Fields(1).AsString(), std::to_string(expected / 1000));
  }
}

TEST_F(QueryTest, FetchedDatasetsSortStablyAndSearchByKey) {
  db_.Exec("create table P (GRUPO integer, NOME char(10), SEQ integer)");
  struct Row { int grupo; const char* nome; };
  const Row kRows[] = {{1, "b"}, {0, "c"}, {1, "a"}, {0, "c"}, {1, "b"}, {0, "a"}};
  for (int seq = 0; seq < 6; ++seq) {
    db_.Exec("insert into P values (:g, :n, :s)",
             {int64_t{kRows[seq].grupo}, std::string(kRows[seq].nome), int64_t{seq}});
  }
  // Query order is SEQ descending: rows equal in every index field keep it.
  auto ds = connection().Query("select * from P order by SEQ desc", {});
  // The list with blanks and a trailing ';' still names GRUPO then NOME.
  ds->SetIndexFieldNames(" GRUPO ; NOME ; ");
  std::vector<int> order;
  for (ds->First(); !ds->Eof(); ds->Next()) order.push_back(ds->FieldByName("SEQ").AsInteger());
  // In query order the rows are SEQ 5 (0,a), 4 (1,b), 3 (0,c), 2 (1,a), 1 (0,c), 0 (1,b); sorting
  // by GRUPO then NOME, with ties kept in query order, gives 5, 3, 1, 2, 4, 0.
  EXPECT_EQ(order, (std::vector<int>{5, 3, 1, 2, 4, 0}));

  // The range GRUPO = 1 holds SEQ 2, 4 and 0, and the cursor lands on the first of them in index
  // order.
  ds->SetRange({int64_t{1}}, {int64_t{1}});
  EXPECT_EQ(ds->RecordCount(), 3);
  EXPECT_EQ(ds->FieldByName("SEQ").AsInteger(), 2);
  ds->CancelRange();
  // CHAR columns lose their padding, so keys match the plain text.
  ASSERT_TRUE(ds->FindKey({int64_t{0}, std::string("c")}));
  EXPECT_EQ(ds->FieldByName("SEQ").AsInteger(), 3);
  EXPECT_FALSE(ds->FindKey({int64_t{0}, std::string("zz")}));
  EXPECT_EQ(ds->FieldByName("SEQ").AsInteger(), 3);  // the cursor stays
}

// The statements a connection keeps, seen from the engine's monitoring
// tables: how many of this attachment's prepared statements hold `marker`
// (passed as a value, so the monitoring query itself never holds it).
class StatementReuseTest : public QueryTest {
 protected:
  // The marker goes in as a value, so the text of this monitoring query never contains it and is
  // never counted.
  int64_t Kept(const std::string& marker) {
    return connection()
        .Query("select count(*) as N from MON$STATEMENTS where MON$ATTACHMENT_ID = "
               "current_connection and MON$SQL_TEXT containing :marker",
               {marker})
        ->FieldByName("N")
        .AsLargeInt();
  }
};

TEST_F(StatementReuseTest, ATextRunAgainWithNewValuesIsPreparedOnce) {
  const std::string sql =
      "select RDB$RELATION_ID as ID, 'reuse_probe' as M from RDB$RELATIONS"
      " where RDB$RELATION_ID < :below order by 1";
  // Values of another kind (text, null) bind to the same text, and still only one prepared
  // statement holds the marker.
  EXPECT_EQ(connection().Query(sql, {int64_t{3}})->RecordCount(), 3);
  EXPECT_EQ(connection().Query(sql, {int64_t{5}})->RecordCount(), 5);
  // A value of another kind binds through a new layout of the same statement.
  EXPECT_EQ(connection().Query(sql, {std::string("2")})->RecordCount(), 2);
  EXPECT_EQ(connection().Query(sql, {vcl::Null{}})->RecordCount(), 0);
  EXPECT_EQ(Kept("reuse_probe"), 1);
}

// After the conversion error the statement is gone (count 0); the next run prepares it again
// (count 1).
TEST_F(StatementReuseTest, AStatementWhoseRunFailedIsPreparedAgain) {
  const std::string sql = "select cast(:v as integer) as N, 'error_probe' as M from RDB$DATABASE";
  EXPECT_EQ(connection().Query(sql, {std::string("5")})->FieldByName("N").AsInteger(), 5);
  EXPECT_EQ(Kept("error_probe"), 1);
  const std::string message = MessageOf([&] { connection().Query(sql, {std::string("cinco")}); });
  EXPECT_NE(message.find("conversion error"), std::string::npos) << message;
  EXPECT_EQ(Kept("error_probe"), 0);
  EXPECT_EQ(connection().Query(sql, {std::string("6")})->FieldByName("N").AsInteger(), 6);
  EXPECT_EQ(Kept("error_probe"), 1);
}

// "%02d" and the trailing '_' keep each marker from matching another, so "bound_01_" matches text
// 1 alone.
TEST_F(StatementReuseTest, TheLeastRecentlyUsedOfSixtyFourGoesFirst) {
  auto text = [](int i) {
    char marker[16];
    std::snprintf(marker, sizeof marker, "bound_%02d_", i);
    return std::string("select '") + marker + "' as M from RDB$DATABASE";
  };
  // Texts 0 to 63 fill the 64 places; running text 0 again leaves text 1 as the least recently
  // used, and text 64 pushes it out.
  for (int i = 0; i < 64; ++i) connection().Query(text(i), {});
  connection().Query(text(0), {});   // the first becomes the most recent
  connection().Query(text(64), {});  // the cache is full: the second goes
  // The monitoring query is the 65th text: it pushes out the third.
  EXPECT_EQ(Kept("bound_01_"), 0);
  EXPECT_EQ(Kept("bound_02_"), 0);
  EXPECT_EQ(Kept("bound_00_"), 1);
  EXPECT_EQ(Kept("bound_03_"), 1);
  EXPECT_EQ(Kept("bound_64_"), 1);
  // 65 bound texts ran and 2 were pushed out (1 by text 64, 2 by the monitoring text), leaving 63.
  EXPECT_EQ(Kept("bound_"), 63);
}

// A text prepared before the schema changes is not reused as it was: after the alter it sees the
// new column, and after the drop it fails naming T.
TEST_F(StatementReuseTest, ASchemaChangeIsSeenByTheTextsRunBeforeIt) {
  db_.Exec("create table T (A integer)");
  db_.Exec("insert into T values (1)");
  EXPECT_EQ(connection().Query("select * from T", {})->FieldCount(), 1);
  db_.Exec("alter table T add B varchar(5) default 'b'");
  auto rows = connection().Query("select * from T", {});
  ASSERT_EQ(rows->FieldCount(), 2);
  db_.Exec("drop table T");
  EXPECT_NE(MessageOf([&] { connection().Query("select * from T", {}); }).find("T"),
            std::string::npos);
}

// A file in a directory that does not exist: the message starts with the fixed prefix and carries
// a reason after it.
TEST(ConnectionTest, AnUnopenableDatabaseNamesItself) {
  const std::string dsn = "/nonexistent-dir/agency.fdb";
  std::string message = MessageOf([&] { TnConnection::Open(dsn); });
  const std::string prefix = "Não foi possível abrir o banco de dados '" + dsn + "': ";
  ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
  EXPECT_GT(message.size(), prefix.size());
}

TEST(ConnectionTest, AHostPrefixGoesToAServer) {
  // Nothing listens on this port: the attempt fails in the network layer,
  // which proves the name was not taken for a file.
  const std::string dsn = "127.0.0.1/3059:/tmp/agency-no-server.fdb";
  // Credentials are given, so the call gets past the user check and fails in the network layer.
  std::string message = MessageOf([&] { TnConnection::Open(dsn, {"SYSDBA", "secret"}); });
  ASSERT_EQ(message.rfind("Não foi possível abrir o banco de dados '" + dsn + "': ", 0), 0u)
      << message;
  EXPECT_NE(message.find("network"), std::string::npos) << message;
}

TEST(ConnectionTest, AServerNeedsAUser) {
  // No well-known default user and password go to a server.
  const std::string dsn = "127.0.0.1/3059:/tmp/agency-no-server.fdb";
  // With no credentials given and no ISC_USER or ISC_PASSWORD, a server DSN is refused before any
  // attach, with a message naming both variables.
  unsetenv("ISC_USER");
  unsetenv("ISC_PASSWORD");
  std::string message = MessageOf([&] { TnConnection::Open(dsn); });
  EXPECT_NE(message.find("ISC_USER e ISC_PASSWORD"), std::string::npos) << message;
}

TEST(ConnectionTest, ReopensAnExistingDatabase) {
  TestDatabase db(false);
  db.Exec("create table T (A varchar(10))");
  db.Exec("insert into T values ('ok')");
  // A second connection to the same file sees the committed row, and Dsn returns the path as
  // given.
  auto other = TnConnection::Open(db.Path());
  EXPECT_EQ(other->Dsn(), db.Path());
  EXPECT_EQ(other->Query("select A from T", {})->FieldByName("A").AsString(), "ok");
}

TEST(WriteTransactionTest, CommitsRollsBackAndReusesStatements) {
  TestDatabase db(false);
  db.Exec("create table T (A integer, B varchar(10))");
  auto count = [&] {
    return db.Connection().Query("select count(*) as N from T", {})->FieldByName("N").AsInteger();
  };
  {
    // Destroyed without a commit, this transaction rolls back its insert.
    TnWriteTransaction write(db.Connection());
    write.Execute("insert into T values (1, 'x')");
  }
  EXPECT_EQ(count(), 0);  // rolled back on destruction

  TnWriteTransaction write(db.Connection());
  auto insert = write.Prepare("insert into T values (:a, :b)");
  insert.Execute({int64_t{1}, std::string("um")});
  insert.Execute({int64_t{2}, vcl::Null{}});
  insert.Execute({std::string("3"), std::string("três")});  // the engine converts "3"
  // CommitRetaining makes the three rows visible to the reading connection, and the prepared
  // statement stays usable for the fourth.
  write.CommitRetaining();
  EXPECT_EQ(count(), 3);
  insert.Execute({int64_t{4}, std::string("quatro")});
  write.Commit();
  EXPECT_EQ(count(), 4);
  // After Commit the transaction is no longer active, so the statement refuses to run with the
  // "encerrada" message.
  EXPECT_NE(MessageOf([&] { insert.Execute({int64_t{5}, std::string("cinco")}); })
                .find("encerrada"),
            std::string::npos);
}

TEST(ScriptTest, RunsTablesTriggersAndDataInOrder) {
  TestDatabase db(false);
  // SET SQL DIALECT is skipped; the trigger's body keeps its ';' between the SET TERM markers, and
  // its :X stays as written; ';' inside a quoted value does not split the statement, and the
  // trigger turns A = 1 into 11.
  ExecuteScript(db.Connection(),
                "SET SQL DIALECT 3;\n"
                "-- the table; and its trigger\n"
                "create table T (A integer, B varchar(20));\n"
                "set term ^ ;\n"
                "create trigger T_BI for T before insert as\n"
                "  declare variable X integer;\n"
                "begin\n"
                "  X = 10;\n"
                "  new.A = new.A + :X;\n"
                "end^\n"
                "set term ; ^\n"
                "insert into T values (1, 'a;b');\n"
                "COMMIT;\n"
                "insert into T values (2, '/* not a comment */');\n");
  auto ds = db.Connection().Query("select A, B from T order by A", {});
  ASSERT_EQ(ds->RecordCount(), 2);
  EXPECT_EQ(ds->FieldByName("A").AsInteger(), 11);
  EXPECT_EQ(ds->FieldByName("B").AsString(), "a;b");
  ds->Next();
  EXPECT_EQ(ds->FieldByName("B").AsString(), "/* not a comment */");

  // The script has no COMMIT, so the failure of "bogus" rolls back insert 3 as well, and the
  // message ends with the failing statement.
  std::string message =
      MessageOf([&] { ExecuteScript(db.Connection(), "insert into T values (3, 'c');\nbogus;"); });
  EXPECT_NE(message.find("bogus"), std::string::npos) << message;
  EXPECT_EQ(db.Connection().Query("select count(*) as N from T", {})->FieldByName("N").AsInteger(),
            2);  // the failed script left nothing behind
}

TEST(ScriptTest, TheAgencySchemaLoads) {
  // Built without arguments, TestDatabase ends up with more than 10 user tables and its connection
  // set as the default one, which this test checks.
  TestDatabase db;
  auto tables = db.Connection().Query(
      "select count(*) as N from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0", {});
  EXPECT_GT(tables->FieldByName("N").AsInteger(), 10);
  EXPECT_EQ(DefaultConnection(), &db.Connection());
}

TEST(FaultInjectionTest, FailsTheChosenQueryOrRowOnce) {
  TestDatabase db(false);
  const std::string sql =
      "select RDB$RELATION_ID from RDB$RELATIONS rows 5";
  // The second query after the call fails once, and the third runs again.
  FailQueryNumber(2);
  EXPECT_NO_THROW(db.Connection().Query(sql, {}));
  EXPECT_EQ(MessageOf([&] { db.Connection().Query(sql, {}); }), "Falha simulada na consulta 2");
  EXPECT_NO_THROW(db.Connection().Query(sql, {}));

  // Each query fetches 5 rows: the first fetches rows 1 to 5, so the 8th is the third row of the
  // second query.
  FailFetchNumber(8);
  EXPECT_NO_THROW(db.Connection().Query(sql, {}));
  EXPECT_EQ(MessageOf([&] { db.Connection().Query(sql, {}); }), "Falha simulada ao ler a linha 8");

  // ResetFaults cancels the armed query fault, and no dataset from the failed runs is left alive.
  FailQueryNumber(1);
  ResetFaults();
  EXPECT_NO_THROW(db.Connection().Query(sql, {}));
  EXPECT_EQ(TnClientDataSet::LiveCount(), 0);
}

}  // namespace
}  // namespace dataworks
