#include "host/vcl/client_dataset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <optional>
#include <random>

#include "host/vcl/collation.h"
#include "host/vcl/convert.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/format_settings.h"
#include "host/vcl/strings.h"

namespace vcl {
namespace {

// A small dataset: code (INTEGER), name (VARCHAR), city (VARCHAR), value
// (NUMERIC), since (DATE), in query order.
struct Row {
  int code;
  const char* name;
  const char* city;
  double value;
  int year;
};

std::unique_ptr<TClientDataSet> MakePeople(const std::vector<Row>& rows) {
  auto ds = std::make_unique<TClientDataSet>();
  ds->AddField("CODE", TFieldType::ftInteger);
  ds->AddField("NAME", TFieldType::ftString);
  ds->AddField("CITY", TFieldType::ftString);
  ds->AddField("VALUE", TFieldType::ftCurrency);
  ds->AddField("SINCE", TFieldType::ftDate);
  for (const Row& r : rows) {
    ds->AppendRow();
    ds->SetInteger(0, r.code);
    if (r.name) ds->SetString(1, r.name);
    ds->SetString(2, r.city);
    ds->SetCurrency(3, Currency::FromDouble(r.value));
    ds->SetDateTime(4, EncodeDate(r.year, 1, 15));
  }
  ds->First();
  return ds;
}

const std::vector<Row> kPeople = {
    {5, "Óscar", "Santos", 10.5, 2001},   {3, "ana", "São Paulo", 20, 2002},
    {9, "Bruno", "Campinas", 30, 2003},   {1, "Ana", "Santos", 40, 2004},
    {7, nullptr, "Campinas", 50, 2005},   {2, "Álvaro", "São Paulo", 60, 2006},
    {8, "bruno", "Santos", 70, 2007},     {4, "Zé", "Campinas", 80, 2008},
};

// The CODE column over the visible rows, in cursor order.
std::vector<int> Codes(TClientDataSet& ds) {
  std::vector<int> out;
  for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName("code").AsInteger());
  return out;
}

class ClientDataSetTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetFormatSettings(); }
};

TEST_F(ClientDataSetTest, ReadsTypedValuesAndNulls) {
  auto ds = MakePeople(kPeople);
  EXPECT_EQ(ds->RecordCount(), 8);
  EXPECT_EQ(ds->FieldByName("Name").AsString(), "Óscar");
  EXPECT_EQ(ds->FieldByName("value").AsString(), "10,5");
  EXPECT_DOUBLE_EQ(ds->FieldByName("VALUE").AsFloat(), 10.5);
  EXPECT_EQ(ds->FieldByName("VALUE").AsCurrency().scaled, 105000);
  EXPECT_EQ(ds->FieldByName("SINCE").AsString(), "15/01/2001");
  EXPECT_EQ(ds->FieldByName("CODE").AsString(), "5");
  EXPECT_TRUE(std::holds_alternative<DateTimeValue>(ds->FieldByName("SINCE").AsVariant()));
  ASSERT_TRUE(ds->Locate("CODE", {int64_t{7}}));
  TField& name = ds->FieldByName("NAME");
  EXPECT_TRUE(name.IsNull());
  EXPECT_EQ(name.AsString(), "");
  EXPECT_EQ(name.AsVariant(), Variant{Null{}});
  EXPECT_THROW(ds->FieldByName("CITY").AsInteger(), EConvertError);
}

TEST_F(ClientDataSetTest, UnknownFieldNamesIt) {
  auto ds = MakePeople(kPeople);
  EXPECT_EQ(ds->FindField("nope"), nullptr);
  try {
    ds->FieldByName("NOPE");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Campo 'NOPE' não encontrado");
  }
  EXPECT_THROW(ds->SetIndexFieldNames("CODE;NOPE"), EDatabaseError);
  EXPECT_THROW(ds->Locate("NOPE", {int64_t{1}}), EDatabaseError);
}

// Names found before are remembered by where their text lies: the same
// string, rewritten with another name of the same length, finds the other
// field, and a known name found after an unknown one in the same place too.
TEST_F(ClientDataSetTest, FieldNamesFoundAgainFromAReusedString) {
  auto ds = MakePeople(kPeople);
  std::string name = "CODE";
  for (const char* next : {"NAME", "city", "CODE", "NOPE", "Name", "CODE"}) {
    TField* before = ds->FindField(name);
    ASSERT_NE(before, nullptr);
    EXPECT_TRUE(SameText(before->FieldName(), name)) << name;
    EXPECT_EQ(ds->FindField(name), before) << name;
    name.replace(0, 4, next);
    if (name == "NOPE") {
      EXPECT_EQ(ds->FindField(name), nullptr);
      name = "CITY";
    }
  }
}

TEST_F(ClientDataSetTest, CursorWalksAndStops) {
  auto ds = MakePeople(kPeople);
  EXPECT_TRUE(ds->Bof());
  EXPECT_EQ(ds->RecNo(), 1);
  ds->Last();
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->FieldByName("CODE").AsInteger(), 4);
  ds->Next();
  EXPECT_EQ(ds->RecNo(), 8);
  ds->Prior();
  EXPECT_EQ(ds->FieldByName("CODE").AsInteger(), 8);
  EXPECT_FALSE(ds->Eof());
  EXPECT_EQ(ds->CurrentRowIndex(), 6u);
  ds->First();
  ds->Prior();
  EXPECT_TRUE(ds->Bof());
  EXPECT_EQ(ds->FieldByName("CODE").AsInteger(), 5);
}

TEST_F(ClientDataSetTest, EmptyDataset) {
  auto ds = MakePeople({});
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_TRUE(ds->Eof());
  EXPECT_TRUE(ds->Bof());
  EXPECT_EQ(ds->RecNo(), 0);
  EXPECT_TRUE(ds->FieldByName("CODE").IsNull());
  EXPECT_EQ(ds->FieldByName("CODE").AsInteger(), 0);
  ds->SetIndexFieldNames("NAME");
  EXPECT_FALSE(ds->FindKey({std::string("x")}));
  EXPECT_FALSE(ds->Locate("CODE", {int64_t{1}}));
  ds->SetRange({int64_t{1}}, {int64_t{2}});
  EXPECT_TRUE(ds->Eof());
}

TEST_F(ClientDataSetTest, IndexOrdersStablyInLocaleOrder) {
  auto ds = MakePeople(kPeople);
  struct Case {
    const char* index;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {"CODE", {1, 2, 3, 4, 5, 7, 8, 9}},
      // Null first; accents and case only break ties, lower case first.
      {"NAME", {7, 2, 3, 1, 8, 9, 5, 4}},
      // Equal cities keep their query order.
      {"CITY", {9, 7, 4, 5, 1, 8, 3, 2}},
      {" city ; code ;", {4, 7, 9, 1, 5, 8, 2, 3}},
      {"VALUE", {5, 3, 9, 1, 7, 2, 8, 4}},
      {"", {5, 3, 9, 1, 7, 2, 8, 4}},
  };
  for (const Case& c : cases) {
    ds->SetIndexFieldNames(c.index);
    EXPECT_EQ(ds->IndexFieldNames(), c.index);
    EXPECT_EQ(Codes(*ds), c.codes) << "index '" << c.index << "'";
  }
}

TEST_F(ClientDataSetTest, RangesOnLeadingIndexFields) {
  auto ds = MakePeople(kPeople);
  ds->SetIndexFieldNames("CITY;CODE");
  ds->SetRange({std::string("Santos")}, {std::string("Santos")});
  EXPECT_EQ(ds->RecordCount(), 3);
  EXPECT_EQ(Codes(*ds), (std::vector<int>{1, 5, 8}));
  ds->SetRange({std::string("Campinas"), int64_t{5}}, {std::string("Campinas"), int64_t{9}});
  EXPECT_EQ(Codes(*ds), (std::vector<int>{7, 9}));
  ds->SetRange({std::string("Recife")}, {std::string("Rio")});  // between values
  EXPECT_EQ(ds->RecordCount(), 0);
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->RecNo(), 0);
  EXPECT_TRUE(ds->FieldByName("CODE").IsNull());
  ds->SetRange({std::string("A")}, {std::string("S")});
  EXPECT_EQ(Codes(*ds), (std::vector<int>{4, 7, 9}));
  ds->CancelRange();
  EXPECT_EQ(ds->RecordCount(), 8);
  EXPECT_THROW(ds->SetRange({std::string("a"), int64_t{1}, int64_t{2}}, {}), EDatabaseError);
  ds->SetIndexFieldNames("");
  EXPECT_THROW(ds->SetRange({int64_t{1}}, {int64_t{2}}), EDatabaseError);
}

TEST_F(ClientDataSetTest, FindKeyOnIndexFields) {
  auto ds = MakePeople(kPeople);
  ds->SetIndexFieldNames("NAME");
  ASSERT_TRUE(ds->FindKey({std::string("bruno")}));
  EXPECT_EQ(ds->FieldByName("CODE").AsInteger(), 8);
  ASSERT_TRUE(ds->FindKey({std::string("Bruno")}));
  EXPECT_EQ(ds->FieldByName("CODE").AsInteger(), 9);
  ASSERT_TRUE(ds->FindKey({Null{}}));
  EXPECT_EQ(ds->FieldByName("CODE").AsInteger(), 7);
  EXPECT_FALSE(ds->FindKey({std::string("Carla")}));
  EXPECT_EQ(ds->FieldByName("CODE").AsInteger(), 7);  // cursor unchanged

  ds->SetIndexFieldNames("VALUE");  // NUMERIC column, integer and float keys
  ASSERT_TRUE(ds->FindKey({int64_t{30}}));
  EXPECT_EQ(ds->FieldByName("CODE").AsInteger(), 9);
  ASSERT_TRUE(ds->FindKey({10.5}));
  EXPECT_EQ(ds->FieldByName("CODE").AsInteger(), 5);
  EXPECT_FALSE(ds->FindKey({int64_t{11}}));

  ds->SetIndexFieldNames("SINCE");
  ASSERT_TRUE(ds->FindKey({DateTimeValue{EncodeDate(2004, 1, 15)}}));
  EXPECT_EQ(ds->FieldByName("CODE").AsInteger(), 1);
  ASSERT_TRUE(ds->FindKey({std::string("15/01/2006")}));
  EXPECT_EQ(ds->FieldByName("CODE").AsInteger(), 2);
}

TEST_F(ClientDataSetTest, FindKeyStaysInTheRange) {
  auto ds = MakePeople(kPeople);
  ds->SetIndexFieldNames("CITY;CODE");
  ds->SetRange({std::string("Santos")}, {std::string("Santos")});
  EXPECT_FALSE(ds->FindKey({std::string("Campinas")}));
  ASSERT_TRUE(ds->FindKey({std::string("Santos"), int64_t{8}}));
  EXPECT_EQ(ds->RecNo(), 3);
}

TEST_F(ClientDataSetTest, LocateOnAnyFields) {
  auto ds = MakePeople(kPeople);
  ds->SetIndexFieldNames("CODE");
  ASSERT_TRUE(ds->Locate("city", {std::string("Santos")}));
  EXPECT_EQ(ds->FieldByName("CODE").AsInteger(), 1);  // first in index order
  ASSERT_TRUE(ds->Locate("CITY;VALUE", {std::string("Santos"), int64_t{70}}));
  EXPECT_EQ(ds->FieldByName("CODE").AsInteger(), 8);
  EXPECT_FALSE(ds->Locate("CITY;VALUE", {std::string("Santos"), int64_t{71}}));
  EXPECT_EQ(ds->FieldByName("CODE").AsInteger(), 8);
  EXPECT_FALSE(ds->Locate("NAME", {std::string("ANA")}));  // exact match
  ASSERT_TRUE(ds->Locate("VALUE", {10.5}));
  EXPECT_EQ(ds->FieldByName("CODE").AsInteger(), 5);
}

// Random rows with shared prefixes, accents, case and nulls, checked against
// a plain stable sort on collation keys and against brute-force searches.
TEST_F(ClientDataSetTest, AgreesWithAReferenceOnRandomData) {
  const std::vector<std::string> words = {"a", "A", "á", "Ana", "ana", "Ánà", "b", "Bruno",
                                          "bruno", "Éder", "eder", "zé", "Zé", ""};
  std::mt19937 rng(11);
  TClientDataSet ds;
  ds.AddField("T", TFieldType::ftString);
  ds.AddField("N", TFieldType::ftFloat);
  const int n = 3000;
  std::vector<std::optional<std::string>> texts;
  std::vector<std::optional<double>> numbers;
  for (int i = 0; i < n; ++i) {
    ds.AppendRow();
    std::optional<std::string> t;
    if (rng() % 10) {
      // Long common prefixes exercise deep comparisons of collation keys.
      t = std::string(rng() % 3 == 0 ? 40 : 0, 'x') + words[rng() % words.size()] + " " +
          words[rng() % words.size()];
      ds.SetString(0, *t);
    }
    std::optional<double> v;
    if (rng() % 10) {
      v = static_cast<double>(static_cast<int>(rng() % 21) - 10) / 2;
      ds.SetFloat(1, *v);
    }
    texts.push_back(t);
    numbers.push_back(v);
  }
  auto less_text = [&](int a, int b) {
    if (!texts[a] || !texts[b]) return !texts[a] && texts[b];
    const std::string ka = CollationKey(*texts[a]), kb = CollationKey(*texts[b]);
    return ka != kb ? ka < kb : *texts[a] < *texts[b];
  };
  auto less_number = [&](int a, int b) {
    if (!numbers[a] || !numbers[b]) return !numbers[a] && numbers[b];
    return *numbers[a] < *numbers[b];
  };
  std::vector<int> expected(n);
  std::iota(expected.begin(), expected.end(), 0);
  std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
    if (less_text(a, b)) return true;
    if (less_text(b, a)) return false;
    return less_number(a, b);
  });
  ds.SetIndexFieldNames("T;N");
  std::vector<int> got;
  for (ds.First(); !ds.Eof(); ds.Next()) got.push_back(static_cast<int>(ds.CurrentRowIndex()));
  ASSERT_EQ(got, expected);

  // Ranges and keyed searches against counting by hand.
  for (int probe = 0; probe < 50; ++probe) {
    int pick = static_cast<int>(rng() % n);
    while (!texts[pick]) pick = (pick + 1) % n;
    const std::string key = *texts[pick];
    int count = 0;
    for (int i = 0; i < n; ++i) count += texts[i] && *texts[i] == key;
    ds.SetRange({key}, {key});
    EXPECT_EQ(ds.RecordCount(), count) << key;
    ds.CancelRange();
    ASSERT_TRUE(ds.FindKey({key}));
    EXPECT_EQ(ds.FieldByName("T").AsString(), key);
    ASSERT_TRUE(ds.Locate("T", {key}));
    EXPECT_EQ(ds.FieldByName("T").AsString(), key);
  }
}

// Cents as the general number form writes them: "-12,3", "7".
std::string MoneyText(int64_t cents) {
  const uint64_t magnitude = cents < 0 ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
  std::string text = (cents < 0 ? "-" : "") + std::to_string(magnitude / 100);
  const unsigned fraction = magnitude % 100;
  if (fraction % 10 != 0) return text + "," + (fraction < 10 ? "0" : "") + std::to_string(fraction);
  if (fraction != 0) return text + "," + std::to_string(fraction / 10);
  return text;
}

// Every column type the schema uses, filled at random (accents, nulls, empty
// and long texts, numbers that outgrow 4 bytes part-way, -0, fractions of
// days), read back through the fields in index order and in query order
// against the values as they were stored. Filled both ways: a row of nulls
// then Set* calls, and a query reader's BeginRow, Put* and EndRow, with now
// and then a row begun and abandoned (a fetch that failed mid-row).
class StoresEveryColumnType : public ClientDataSetTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StoresEveryColumnType, AsGiven) {
  const bool by_put = GetParam();
  struct Spec {
    const char* name;
    TFieldType type;
  };
  const Spec specs[] = {{"SMALL", TFieldType::ftSmallint}, {"INT", TFieldType::ftInteger},
                        {"BIG", TFieldType::ftLargeint},   {"MONEY", TFieldType::ftCurrency},
                        {"REAL", TFieldType::ftFloat},     {"DAY", TFieldType::ftDate},
                        {"STAMP", TFieldType::ftDateTime}, {"TEXT", TFieldType::ftString},
                        {"FLAG", TFieldType::ftString},    {"MEMO", TFieldType::ftMemo}};
  const std::vector<std::string> words = {"São Paulo", "Ávila", "", "rua", "Rua", "ÇÃO", "x"};
  std::mt19937_64 rng(3);
  TClientDataSet ds;
  for (const Spec& s : specs) ds.AddField(s.name, s.type);
  const int n = 5000;
  // Each row's expected values, as the fields read them (AsString), "<null>" for null.
  std::vector<std::vector<std::string>> expected(n);
  // The two ways of storing a value of column c in the last row.
  auto put_int = [&](int c, int64_t v) { by_put ? ds.PutInt(v) : ds.SetInteger(c, v); };
  auto put_real = [&](int c, double v) { by_put ? ds.PutReal(v) : ds.SetFloat(c, v); };
  auto put_text = [&](int c, const std::string& v) { by_put ? ds.PutText(v) : ds.SetString(c, v); };
  for (int i = 0; i < n; ++i) {
    if (by_put && i % 97 == 5) {
      ds.BeginRow();  // abandoned: dropped by the next BeginRow
      ds.PutInt(int64_t{1} << 40);
      ds.PutNull();
      ds.PutInt(7);
    }
    by_put ? ds.BeginRow() : ds.AppendRow();
    for (int c = 0; c < static_cast<int>(std::size(specs)); ++c) {
      if (rng() % 8 == 0) {
        if (by_put) ds.PutNull();
        else if (rng() % 2) ds.SetNull(c);  // also null when never set
        expected[i].push_back("<null>");
        continue;
      }
      // Past the middle, some numbers no longer fit in 4 bytes.
      const bool big = i > n / 2 && rng() % 50 == 0;
      switch (specs[c].type) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftLargeint: {
          const int64_t v = static_cast<int64_t>(rng() % 2001) - 1000 + (big ? int64_t{1} << 40 : 0);
          put_int(c, v);
          expected[i].push_back(std::to_string(v));
          break;
        }
        case TFieldType::ftCurrency: {
          const int64_t cents = static_cast<int64_t>(rng() % 2000001) - 1000000 + (big ? int64_t{1} << 35 : 0);
          by_put ? ds.PutInt(cents * 100) : ds.SetCurrency(c, Currency{cents * 100});
          expected[i].push_back(MoneyText(cents));
          break;
        }
        case TFieldType::ftFloat: {
          const double choices[] = {-0.0, 0.0, 2.5, -7.0, 1e15, 0.1 + 0.2, 3.0};
          const double v = choices[rng() % std::size(choices)];
          put_real(c, v);
          expected[i].push_back(FloatToStr(v) + (std::signbit(v) ? "-" : "+"));
          break;
        }
        case TFieldType::ftDate: {
          const TDateTime v = EncodeDate(2022 + static_cast<int>(rng() % 3), 1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 28));
          put_real(c, v);
          expected[i].push_back(DateToStr(v));
          break;
        }
        case TFieldType::ftDateTime: {
          const TDateTime v = EncodeDate(2024, 5, 17) + static_cast<double>(rng() % 86400) / 86400.0;
          put_real(c, v);
          expected[i].push_back(DateTimeToStr(v));
          break;
        }
        default: {
          std::string v = words[rng() % words.size()];
          if (specs[c].type == TFieldType::ftMemo && rng() % 3 == 0) {
            v = std::string(70000 + rng() % 1000, 'a') + "é";  // longer than a pool block
          } else if (std::string(specs[c].name) == "TEXT") {
            v += " " + std::to_string(rng() % 700);  // many distinct values
          }
          put_text(c, v);
          expected[i].push_back(v);
          break;
        }
      }
    }
    if (by_put) ds.EndRow();
  }
  auto read_row = [&]() {
    std::vector<std::string> got;
    for (int c = 0; c < ds.FieldCount(); ++c) {
      TField& f = ds.Fields(c);
      if (f.IsNull()) {
        got.push_back("<null>");
      } else if (f.DataType() == TFieldType::ftFloat) {
        got.push_back(f.AsString() + (std::signbit(f.AsFloat()) ? "-" : "+"));
      } else {
        got.push_back(f.AsString());
      }
    }
    return got;
  };
  for (const char* index : {"", "TEXT;BIG", "MONEY", "DAY;STAMP;SMALL", "MEMO"}) {
    ds.SetIndexFieldNames(index);
    int seen = 0;
    for (ds.First(); !ds.Eof(); ds.Next(), ++seen) {
      ASSERT_EQ(read_row(), expected[ds.CurrentRowIndex()]) << "index '" << index << "' row " << ds.CurrentRowIndex();
    }
    EXPECT_EQ(seen, n);
  }
  // Searches find what was stored, texts through the pool of distinct texts.
  ds.SetIndexFieldNames("TEXT");
  ASSERT_TRUE(ds.FindKey({expected[10][7] == "<null>" ? Variant() : Variant(expected[10][7])}));
  ASSERT_TRUE(ds.Locate("MEMO", {expected[20][9] == "<null>" ? Variant() : Variant(expected[20][9])}));
  EXPECT_EQ(ds.FieldByName("MEMO").AsString(), expected[20][9] == "<null>" ? "" : expected[20][9]);
}

INSTANTIATE_TEST_SUITE_P(SetOrPut, StoresEveryColumnType, ::testing::Bool());

// Putting values where the row has no room for them, or of another form
// than the column keeps, is refused; a row left open is not part of the data.
TEST_F(ClientDataSetTest, PutRowsRefuseMisuseAndDropUnfinishedRows) {
  TClientDataSet ds;
  ds.AddField("CODE", TFieldType::ftInteger);
  ds.AddField("NAME", TFieldType::ftString);
  EXPECT_THROW(ds.PutInt(1), EDatabaseError);  // no row begun
  ds.BeginRow();
  EXPECT_THROW(ds.PutText("x"), EDatabaseError);  // CODE keeps whole numbers
  ds.BeginRow();
  ds.PutInt(1);
  EXPECT_THROW(ds.EndRow(), EDatabaseError);  // NAME missing
  ds.PutText("Ana");
  EXPECT_THROW(ds.PutNull(), EDatabaseError);  // a third value
  ds.EndRow();
  ds.BeginRow();
  ds.PutInt(2);  // left open, then dropped by AppendRow
  ds.AppendRow();
  ds.SetInteger(0, 3);
  ds.BeginRow();
  ds.PutNull();  // left open, then dropped by AddField
  ds.AddField("CITY", TFieldType::ftString);
  ds.First();
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(ds.FieldByName("CODE").AsInteger(), 1);
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "Ana");
  ds.Next();
  EXPECT_EQ(ds.FieldByName("CODE").AsInteger(), 3);
  EXPECT_TRUE(ds.FieldByName("NAME").IsNull());
  EXPECT_TRUE(ds.FieldByName("CITY").IsNull());
}

}  // namespace
}  // namespace vcl
