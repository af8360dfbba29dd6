// agency-seed at scale 1 into a temporary database: the tables hold what the
// reports need. (That the reports' own queries find rows in it is checked by
// tests/reliability/sample_queries_test.)
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "db/seed/tax_numbers.h"
#include "host/dataworks/client_dataset.h"
#include "host/dataworks/connection.h"

namespace {

// Builds one database for the suite by running the seed program, so both tests read the same data.
// The static pointers live from SetUpTestSuite to TearDownTestSuite.
class SeededDatabase : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the directory name keeps concurrent runs apart.
    dir_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                     ("agency_seed_test_" + std::to_string(::getpid())));
    std::filesystem::create_directories(*dir_);
    std::string path = (*dir_ / "agency.fdb").string();
    std::string command = std::string(AGENCY_SEED_BIN) + " --database " + path +
                          " --scale 1 --seed 1 > " + (*dir_ / "out.txt").string();
    // A failing command ends SetUpTestSuite here with connection_ still null, which the first test
    // checks before querying.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    connection_ = dataworks::TnConnection::Open(path).release();
  }

  static void TearDownTestSuite() {
    // The connection is deleted before remove_all takes away the database file under it.
    delete connection_;
    connection_ = nullptr;
    std::filesystem::remove_all(*dir_);
    delete dir_;
  }

  // Reads the first column of the first row as an integer, which suits single-value count(*)
  // queries.
  static int Count(const std::string& sql) {
    auto rows = connection_->Query(sql, {});
    rows->First();
    return rows->Fields(0).AsInteger();
  }

  static std::filesystem::path* dir_;
  static dataworks::TnConnection* connection_;
};

std::filesystem::path* SeededDatabase::dir_ = nullptr;
dataworks::TnConnection* SeededDatabase::connection_ = nullptr;

TEST_F(SeededDatabase, TablesHoldASmallAgency) {
  ASSERT_NE(connection_, nullptr);
  EXPECT_EQ(Count("select count(*) from ESTADO"), 27);
  EXPECT_EQ(Count("select count(*) from ESCRITORIO"), 2);
  // 120 properties is 85 + 35, scale 1 for the two offices.
  EXPECT_EQ(Count("select count(*) from IMOVEL"), 120);
  EXPECT_GT(Count("select count(*) from PLACAMOVIMENTO"), 8000);
  EXPECT_GT(Count("select count(*) from IMOVELCHAVEMOVIMENTO"), 8000);
  // Movement types 0 to 3 must all occur; type 4, the closing movement, is checked below to occur
  // at most once per sign.
  for (int type = 0; type <= 3; ++type)
    EXPECT_GT(Count("select count(*) from PLACAMOVIMENTO where TIPOMOVIMENTO = " +
                    std::to_string(type)), 0) << type;
  for (int type = 1; type <= 3; ++type)
    EXPECT_GT(Count("select count(*) from IMOVELCHAVEMOVIMENTO where TIPOMOVIMENTO = " +
                    std::to_string(type)), 0) << type;
  for (int kind = 0; kind <= 3; ++kind)
    EXPECT_GT(Count("select count(*) from IMOVELVISTORIA where TIPOVISTORIA = " +
                    std::to_string(kind)), 0) << kind;
  for (int category = 0; category <= 4; ++category)
    EXPECT_GT(Count("select count(*) from IMOVEL I join TPIMOVEL T on T.CODIGOTPIMOVEL = "
                    "I.CODIGOTPIMOVEL where T.TIPOIMOVEL = " + std::to_string(category)), 0);
  // Every property type must have at least one property.
  EXPECT_EQ(Count("select count(*) from TPIMOVEL T where not exists (select 1 from IMOVEL I "
                  "where I.CODIGOTPIMOVEL = T.CODIGOTPIMOVEL)"), 0);
  // A sign has at most one closing movement (the report queries read it as a
  // single value).
  EXPECT_EQ(Count("select count(*) from (select CODIGOESCRIT, CODIGOPLACA from PLACAMOVIMENTO "
                  "where TIPOMOVIMENTO = 4 group by 1, 2 having count(*) > 1)"), 0);
  // Key movements of one key are numbered 1, 2, 3 ... without gaps.
  EXPECT_EQ(Count("select count(*) from (select CODIGOESCRIT, CODIGOIMOVEL, CODIGOCHAVE from "
                  "IMOVELCHAVEMOVIMENTO group by 1, 2, 3 having max(SEQ) <> count(*))"), 0);
}

TEST_F(SeededDatabase, TaxNumbersHaveValidCheckDigits) {
  auto rows = connection_->Query(
      "select TIPOINSCFEDERAL, INSCFEDERAL from PESSOAFINANCEIRO", {});
  ASSERT_GT(rows->RecordCount(), 100);
  for (rows->First(); !rows->Eof(); rows->Next()) {
    std::string number = rows->FieldByName("INSCFEDERAL").AsString();
    // Type 1 marks a company number, checked as CNPJ; any other type is checked as CPF.
    bool company = rows->FieldByName("TIPOINSCFEDERAL").AsInteger() == 1;
    ASSERT_TRUE(company ? agency_seed::ValidCnpj(number) : agency_seed::ValidCpf(number))
        << number;
  }
}

}  // namespace
