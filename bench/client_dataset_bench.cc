// Micro-benchmarks of the client dataset on the shapes the reports use:
// sorting a large result on two fields, walking a range per key, a keyed
// search per row, reading many columns per row through a field map versus
// by name, and filling rows as the data layer does while it fetches (with
// the bytes the dataset takes per row beside the values' own size).
//
// Row counts are the benchmark argument; the CTest smoke run picks the small
// ones with --benchmark_filter.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "frame/field_map.h"
#include "host/dataworks/client_dataset.h"
#include "host/vcl/client_dataset.h"

namespace {

// Twenty-four first names, several with non-ASCII letters, so the generated texts are not plain
// ASCII.
const char* const kNames[] = {"Ana",    "Bruno",  "Carla",   "Davi",   "Érica",  "Fábio",
                              "Gisele", "Heitor", "Íris",    "João",   "Kátia",  "Lucas",
                              "Márcia", "Nelson", "Otávio",  "Paula",  "Quésia", "Rafael",
                              "Sônia",  "Tiago",  "Úrsula",  "Vânia",  "Wagner", "Yara"};

// Each call draws three numbers from RNG: two names and a suffix below 1000. That allows 24 × 24 ×
// 1000 = 576 000 different texts, and the order of calls decides which text each row gets.
std::string PersonName(std::mt19937_64& rng) {
  const size_t n = std::size(kNames);
  return std::string(kNames[rng() % n]) + " " + kNames[rng() % n] + " " +
         std::to_string(rng() % 1000);
}

// Rows like movements: KEY (n/10 distinct), SEQ, NAME, VALUE, in random order.
std::unique_ptr<dataworks::TnClientDataSet> Movements(int64_t rows) {
  auto ds = std::make_unique<dataworks::TnClientDataSet>();
  ds->AddField("KEY", vcl::TFieldType::ftInteger);
  ds->AddField("SEQ", vcl::TFieldType::ftInteger);
  ds->AddField("NAME", vcl::TFieldType::ftString);
  ds->AddField("VALUE", vcl::TFieldType::ftFloat);
  ds->Reserve(rows);
  // A fixed seed, so every run builds the same rows for the same row count.
  std::mt19937_64 rng(42);
  // One key per ten rows, at least one: 1000 rows give keys 0 to 99 with about ten rows each, and
  // fewer than 10 rows give the single key 0.
  const int64_t keys = std::max<int64_t>(1, rows / 10);
  for (int64_t i = 0; i < rows; ++i) {
    ds->AppendRow();
    ds->SetInteger(0, static_cast<int64_t>(rng() % keys));
    ds->SetInteger(1, i);
    ds->SetString(2, PersonName(rng));
    ds->SetFloat(3, static_cast<double>(rng() % 100000) / 100.0);
  }
  ds->First();
  return ds;
}

void BM_SortOnTwoFields(benchmark::State& state) {
  auto ds = Movements(state.range(0));
  for (auto _ : state) {
    // Removing the index is paused, so only the sort on NAME then KEY is timed, and each timed
    // sort starts from a dataset with no index.
    state.PauseTiming();
    ds->SetIndexFieldNames("");
    state.ResumeTiming();
    ds->SetIndexFieldNames("NAME;KEY");
    benchmark::DoNotOptimize(ds->RecNo());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RangePerKey(benchmark::State& state) {
  auto ds = Movements(state.range(0));
  // Indexed on KEY then SEQ; each range below passes the same single key as both bounds, selecting
  // that key's rows.
  ds->SetIndexFieldNames("KEY;SEQ");
  const int64_t keys = std::max<int64_t>(1, state.range(0) / 10);
  // Looked up once, outside the timing loop; reading it after each move gives the current row's
  // VALUE.
  vcl::TField& value = ds->FieldByName("VALUE");
  for (auto _ : state) {
    double sum = 0;
    // Every row's KEY lies in 0..keys-1, so together the ranges cover every row, which the items
    // count at the end relies on. A key that no row drew gives an empty range.
    for (int64_t k = 0; k < keys; ++k) {
      ds->SetRange({vcl::Variant(std::in_place_type<int64_t>, k)},
                   {vcl::Variant(std::in_place_type<int64_t>, k)});
      for (; !ds->Eof(); ds->Next()) sum += value.AsFloat();
    }
    // Restores the whole dataset once per iteration, after all the keys.
    ds->CancelRange();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FindKeyPerRow(benchmark::State& state) {
  auto ds = Movements(state.range(0));
  const int64_t keys = std::max<int64_t>(1, state.range(0) / 10);
  // A look-up table with one row per key, searched once per movement.
  dataworks::TnClientDataSet lookup;
  lookup.AddField("KEY", vcl::TFieldType::ftInteger);
  lookup.AddField("DESCRIPTION", vcl::TFieldType::ftString);
  // Filled in descending key order, so the index on KEY below has to reorder it; every key from 0
  // to keys-1 is present.
  for (int64_t k = keys - 1; k >= 0; --k) {
    lookup.AppendRow();
    lookup.SetInteger(0, k);
    lookup.SetString(1, "item " + std::to_string(k));
  }
  lookup.SetIndexFieldNames("KEY");
  vcl::TField& key = ds->FieldByName("KEY");
  for (auto _ : state) {
    int64_t found = 0;
    // Walks the movements in insertion order, so the keys searched arrive in random order; found
    // adds up FindKey's result for each row.
    for (ds->First(); !ds->Eof(); ds->Next())
      found += lookup.FindKey({vcl::Variant(std::in_place_type<int64_t>, key.AsLargeInt())});
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Declares TMapWide with one member per column name, C01 to C25, matching the columns Wide
// creates.
NRW_FIELD_MAP(TMapWide, C01, C02, C03, C04, C05, C06, C07, C08, C09, C10, C11, C12, C13, C14,
              C15, C16, C17, C18, C19, C20, C21, C22, C23, C24, C25);

// 25 columns: texts and integers alternating, as a report's joined rows.
std::unique_ptr<dataworks::TnClientDataSet> Wide(int64_t rows) {
  auto ds = std::make_unique<dataworks::TnClientDataSet>();
  for (int c = 1; c <= 25; ++c) {
    char name[4];
    std::snprintf(name, sizeof name, "C%02d", c);
    // Counting from 1, odd columns are texts and even ones integers: C01 is text, C02 integer, C25
    // text.
    ds->AddField(name, c % 2 ? vcl::TFieldType::ftString : vcl::TFieldType::ftInteger);
  }
  ds->Reserve(rows);
  std::mt19937_64 rng(7);
  for (int64_t i = 0; i < rows; ++i) {
    ds->AppendRow();
    for (int c = 0; c < 25; ++c) {
      // Zero-based here, so an even c is a text column: c = 0 is C01.
      if (c % 2 == 0) ds->SetString(c, PersonName(rng));
      else ds->SetInteger(c, static_cast<int64_t>(rng() % 100000));
    }
  }
  ds->First();
  return ds;
}

void BM_Read25ColumnsByFieldMap(benchmark::State& state) {
  auto ds = Wide(state.range(0));
  // The map is fetched once, before timing, so the timed loop reaches each field through a member
  // pointer instead of by name.
  TMapWide* map = PegarMapa<TMapWide>(ds.get());
  // Pointers to the 25 members in column order, so the loop can index them as
  // BM_Read25ColumnsByName indexes its names.
  vcl::TField* TMapWide::*members[] = {
      &TMapWide::C01, &TMapWide::C02, &TMapWide::C03, &TMapWide::C04, &TMapWide::C05,
      &TMapWide::C06, &TMapWide::C07, &TMapWide::C08, &TMapWide::C09, &TMapWide::C10,
      &TMapWide::C11, &TMapWide::C12, &TMapWide::C13, &TMapWide::C14, &TMapWide::C15,
      &TMapWide::C16, &TMapWide::C17, &TMapWide::C18, &TMapWide::C19, &TMapWide::C20,
      &TMapWide::C21, &TMapWide::C22, &TMapWide::C23, &TMapWide::C24, &TMapWide::C25};
  for (auto _ : state) {
    size_t total = 0;
    for (ds->First(); !ds->Eof(); ds->Next())
      for (int c = 0; c < 25; ++c) {
        vcl::TField* f = map->*members[c];
        // Summing text lengths and integer values makes every read contribute to the total passed
        // to DoNotOptimize.
        total += c % 2 == 0 ? f->AsString().size() : static_cast<size_t>(f->AsInteger());
      }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Read25ColumnsByName(benchmark::State& state) {
  auto ds = Wide(state.range(0));
  const char* const names[] = {"C01", "C02", "C03", "C04", "C05", "C06", "C07", "C08", "C09",
                               "C10", "C11", "C12", "C13", "C14", "C15", "C16", "C17", "C18",
                               "C19", "C20", "C21", "C22", "C23", "C24", "C25"};
  for (auto _ : state) {
    size_t total = 0;
    for (ds->First(); !ds->Eof(); ds->Next())
      for (int c = 0; c < 25; ++c) {
        // One name lookup per column per row: at 200000 rows, that is 5 000 000 lookups each
        // iteration.
        vcl::TField& f = ds->FieldByName(names[c]);
        total += c % 2 == 0 ? f.AsString().size() : static_cast<size_t>(f.AsInteger());
      }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Heap bytes in use as glibc reports them: allocated ordinary chunks plus separately mapped
// blocks.
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Rows shaped like a movement report's: codes, dates, an amount, a balance,
// a flag, and texts that repeat across rows (names, streets) or do not
// (a description per row), filled through the calls the data layer makes.
void BM_FetchRows(benchmark::State& state) {
  const int64_t rows = state.range(0);
  std::mt19937_64 rng(9);
  // Fixed pools drawn from for each row, so names and streets repeat across rows while each NOTE
  // is new.
  std::vector<std::string> names(5000), streets(2000);
  for (auto& n : names) n = PersonName(rng);
  for (auto& s : streets) s = "Rua " + PersonName(rng) + ", " + std::to_string(rng() % 3000);
  double bytes_per_row = 0, payload_per_row = 0;
  for (auto _ : state) {
    // Taken before the dataset exists, while ds is still alive at the second reading, so the
    // difference covers the dataset and all its rows.
    const size_t before = HeapInUse();
    auto ds = std::make_unique<dataworks::TnClientDataSet>();
    ds->AddField("CODE", vcl::TFieldType::ftInteger);
    ds->AddField("KEY", vcl::TFieldType::ftInteger);
    ds->AddField("TYPE", vcl::TFieldType::ftSmallint);
    ds->AddField("DAY", vcl::TFieldType::ftDate);
    ds->AddField("CHANGED", vcl::TFieldType::ftDateTime);
    ds->AddField("AMOUNT", vcl::TFieldType::ftCurrency);
    ds->AddField("BALANCE", vcl::TFieldType::ftFloat);
    ds->AddField("NAME", vcl::TFieldType::ftString);
    ds->AddField("STREET", vcl::TFieldType::ftString);
    ds->AddField("NOTE", vcl::TFieldType::ftString);
    uint64_t payload = 0;
    for (int64_t i = 0; i < rows; ++i) {
      // The Put calls name no field; they go in AddField order, ten per row, between BeginRow and
      // EndRow.
      ds->BeginRow();
      ds->PutInt(i);
      ds->PutInt(static_cast<int64_t>(rng() % 50000));
      ds->PutInt(static_cast<int64_t>(rng() % 4));
      ds->PutReal(44562 + static_cast<double>(rng() % 1000));
      // 86400000 / 86400 = 1000, so CHANGED adds up to 1000 days with a fractional part, while DAY
      // stays a whole number.
      ds->PutReal(44562 + static_cast<double>(rng() % 86400000) / 86400.0);
      ds->PutInt(static_cast<int64_t>(rng() % 10000000) * 100);  // currency, scaled by 10 000
      ds->PutReal(static_cast<double>(rng() % 1000));
      const std::string& name = names[rng() % names.size()];
      const std::string& street = streets[rng() % streets.size()];
      const std::string note = "Entrega " + std::to_string(i);
      ds->PutText(name);
      ds->PutText(street);
      ds->PutText(note);
      ds->EndRow();
      // Each value counts at its width: 4 + 4 + 2 + 4 + 8 + 8 + 8 = 38 bytes for the non-text
      // columns, plus each text's length; row 0's note, "Entrega 0", adds 9.
      payload += 4 + 4 + 2 + 4 + 8 + 8 + 8 + name.size() + street.size() + note.size();
    }
    ds->First();
    bytes_per_row = static_cast<double>(HeapInUse() - before) / static_cast<double>(rows);
    payload_per_row = static_cast<double>(payload) / static_cast<double>(rows);
    benchmark::DoNotOptimize(ds->RecNo());
  }
  // Both counters hold the figures of the last iteration only.
  state.counters["bytes_per_row"] = bytes_per_row;
  state.counters["payload_per_row"] = payload_per_row;
  state.SetItemsProcessed(state.iterations() * rows);
}

}  // namespace

BENCHMARK(BM_FetchRows)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortOnTwoFields)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangePerKey)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindKeyPerRow)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
// The 25-column reads use 200000 rows at the large end, which is already 5 000 000 values per
// iteration.
BENCHMARK(BM_Read25ColumnsByFieldMap)->Arg(1000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read25ColumnsByName)->Arg(1000)->Arg(200000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
