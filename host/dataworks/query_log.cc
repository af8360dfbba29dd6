/*
 * Records query results as JSON files, one per distinct text and value list, and replays them
 * without a database. TnRecordingSource runs each query on its inner source and writes either the
 * columns and rows or the refusal message. TnQueryReplay hashes the same text and values to find
 * the file, checks that the stored text and values match, then rebuilds a dataset or raises the
 * recorded message. kTypeNames gives the stored name of each column type, and CellJson and SetCell
 * convert one cell in each direction, so the two must agree for every type.
 */
#include "host/dataworks/query_log.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "host/dataworks/client_dataset.h"
#include "host/dataworks/query_json.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/strings.h"

namespace dataworks {

namespace fs = std::filesystem;
using nlohmann::json;
using vcl::TFieldType;

namespace {

// The column types a recording can hold and their names in the file. A type missing here cannot be
// recorded, and a name missing here cannot be replayed.
constexpr std::pair<TFieldType, const char*> kTypeNames[] = {
    {TFieldType::ftSmallint, "smallint"}, {TFieldType::ftInteger, "integer"},
    {TFieldType::ftLargeint, "largeint"}, {TFieldType::ftFloat, "float"},
    {TFieldType::ftCurrency, "currency"}, {TFieldType::ftDate, "date"},
    {TFieldType::ftTime, "time"},         {TFieldType::ftDateTime, "datetime"},
    {TFieldType::ftString, "string"},     {TFieldType::ftBoolean, "boolean"},
    {TFieldType::ftMemo, "memo"},         {TFieldType::ftBlob, "blob"},
};

const char* TypeName(TFieldType type) {
  for (const auto& [t, name] : kTypeNames) {
    if (t == type) return name;
  }
  // KeepRows names every column before reading any row, so a dataset with an unlisted type leaves
  // no file.
  throw vcl::Exception("tipo de coluna desconhecido na gravação");
}

TFieldType TypeOf(const std::string& name) {
  for (const auto& [t, n] : kTypeNames) {
    if (name == n) return t;
  }
  throw vcl::Exception("tipo de coluna desconhecido na gravação: " + name);
}

json CellJson(vcl::TField& field) {
  if (field.IsNull()) return nullptr;
  switch (field.DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
      // All integer widths are stored as int64, and SetCell reads them back with SetInteger.
      return field.AsLargeInt();
    case TFieldType::ftCurrency:
      // Currency is stored as its scaled integer and rebuilt from that integer, so no rounding
      // through a double happens.
      return field.AsCurrency().scaled;
    case TFieldType::ftFloat:
      return field.AsFloat();
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
      // All three date and time kinds are stored as the AsDateTime double and restored with
      // SetDateTime.
      return field.AsDateTime();
    case TFieldType::ftBoolean:
      return field.AsBoolean();
    case TFieldType::ftString:
    case TFieldType::ftMemo:
      // Text keeps its string form when it is valid UTF-8.
      return BytesToJson(field.AsString(), false);
    case TFieldType::ftBlob:
      // Blobs always use the hex form, because binary is true.
      return BytesToJson(field.AsString(), true);
  }
  return nullptr;
}

void SetCell(TnClientDataSet& rows, int column, TFieldType type, const json& cell) {
  if (cell.is_null()) return;  // a new row starts all null
  switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
      rows.SetInteger(column, cell.get<int64_t>());
      break;
    case TFieldType::ftCurrency:
      rows.SetCurrency(column, vcl::Currency{cell.get<int64_t>()});
      break;
    case TFieldType::ftFloat:
      rows.SetFloat(column, cell.get<double>());
      break;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
      rows.SetDateTime(column, cell.get<double>());
      break;
    case TFieldType::ftBoolean:
      rows.SetBoolean(column, cell.get<bool>());
      break;
    case TFieldType::ftString:
    case TFieldType::ftMemo:
      rows.SetString(column, BytesFromJson(cell));
      break;
    case TFieldType::ftBlob:
      rows.SetBytes(column, BytesFromJson(cell));
      break;
  }
}

// The file of one query: a 64-bit FNV-1a hash of its text and values.
fs::path RecordingFile(const std::string& directory, const std::string& sql, const json& values) {
  // FNV-1a: start from the offset basis, then for each byte xor it in and multiply by the prime,
  // wrapping modulo 2^64.
  uint64_t hash = 14695981039346656037ull;
  // The NUL separates the text from the dumped values in the hashed key.
  const std::string key = sql + '\0' + values.dump();
  for (unsigned char c : key) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char name[32];
  // The hash is 16 zero-padded lowercase hex digits plus ".json", 21 characters, which fits in
  // name.
  std::snprintf(name, sizeof name, "%016" PRIx64 ".json", hash);
  // Two different queries with the same hash share a file; the replay compares the stored text and
  // values, so such a clash is reported as not recorded rather than served.
  return fs::path(directory) / name;
}

}  // namespace

TnRecordingSource::TnRecordingSource(std::unique_ptr<TnQuerySource> inner, std::string directory)
    : inner_(std::move(inner)), directory_(std::move(directory)) {
  std::error_code ec;
  // The error_code overloads do not throw. The is_directory check then covers both a directory
  // that already existed and a failed creation.
  fs::create_directories(directory_, ec);
  if (!fs::is_directory(directory_, ec)) {
    throw vcl::Exception("não foi possível criar o diretório de gravação '" + directory_ + "'");
  }
}

namespace {

void WriteRecording(const std::string& directory, const json& recording) {
  // The name is derived from the stored text and values, which is the same key that Replay
  // computes from ValuesToJson of its values.
  const fs::path file = RecordingFile(directory, recording["sql"].get<std::string>(), recording["values"]);
  // trunc makes a rerun of the same query replace its file, so each query keeps one file.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << recording.dump(1) << '\n';
  out.close();
  // Closing first means fail() reflects a failed open as well as a failed write.
  if (out.fail()) throw vcl::Exception("não foi possível gravar '" + file.string() + "'");
}

void KeepError(const std::string& directory, const std::string& sql,
               const vcl::VariantArray& values, const std::string& message) {
  // The message goes through BytesToJson, so a message that is not valid UTF-8 survives as hex.
  WriteRecording(directory,
                 {{"sql", sql}, {"values", ValuesToJson(values)}, {"error", BytesToJson(message, false)}});
}

void KeepRows(const std::string& directory, const std::string& sql,
              const vcl::VariantArray& values, TnClientDataSet& rows) {
  json recording;
  recording["sql"] = sql;
  recording["values"] = ValuesToJson(values);
  json columns = json::array();
  // Columns are named first, so an unlisted type throws before any row is read.
  for (int i = 0; i < rows.FieldCount(); ++i) {
    columns.push_back({{"name", rows.Fields(i).FieldName()}, {"type", TypeName(rows.Fields(i).DataType())}});
  }
  recording["columns"] = columns;
  json cells = json::array();
  // Walks every row from the first.
  for (rows.First(); !rows.Eof(); rows.Next()) {
    json row = json::array();
    for (int i = 0; i < rows.FieldCount(); ++i) row.push_back(CellJson(rows.Fields(i)));
    cells.push_back(std::move(row));
  }
  // Rewinds so the caller gets the dataset with its cursor on the first row.
  rows.First();
  recording["rows"] = std::move(cells);
  // The file is written only after every row has been turned into JSON.
  WriteRecording(directory, recording);
}

}  // namespace

std::unique_ptr<TnClientDataSet> TnRecordingSource::Run(const std::string& sql,
                                                        const vcl::VariantArray& values) {
  std::unique_ptr<TnClientDataSet> rows;
  // Only vcl::Exception refusals are recorded; any other exception passes through with no file
  // written.
  try {
    rows = inner_->Run(sql, values);
  } catch (const vcl::Exception& error) {
    // The recording keeps the refusal too, so that a replay fails alike.
    KeepError(directory_, sql, values, error.what());
    throw;
  }
  KeepRows(directory_, sql, values, *rows);
  return rows;
}

TnQueryReplay::TnQueryReplay(std::string directory) : directory_(std::move(directory)) {
  std::error_code ec;
  // With the error_code overload, an inaccessible path counts as missing instead of throwing.
  if (!fs::is_directory(directory_, ec)) {
    throw vcl::Exception("diretório de gravação '" + directory_ + "' não encontrado");
  }
}

std::unique_ptr<TnClientDataSet> TnQueryReplay::Run(const std::string& sql,
                                                    const vcl::VariantArray& values) {
  // The values are encoded exactly as at recording time, so the file name and the stored list
  // compare equal.
  const json wanted = ValuesToJson(values);
  const fs::path file = RecordingFile(directory_, sql, wanted);
  std::ifstream in(file, std::ios::binary);
  json recording;
  // When the file is missing, in is false and the check below reports the query as not recorded.
  if (in) {
    try {
      recording = json::parse(in);
    } catch (const json::exception& e) {
      throw vcl::Exception("gravação inválida '" + file.string() + "': " + e.what());
    }
  }
  // A file holding other text or values is refused the same way as a missing one.
  if (!in || recording.value("sql", "") != sql || recording["values"] != wanted) {
    throw vcl::Exception("consulta não gravada em '" + directory_ + "': " + sql);
  }
  // A recorded refusal is raised again with the engine's own message.
  if (recording.contains("error")) throw vcl::Exception(BytesFromJson(recording["error"]));
  auto rows = std::make_unique<TnClientDataSet>();
  std::vector<TFieldType> types;
  // Column types are kept in order so each cell can be converted by its column's type.
  for (const json& column : recording.at("columns")) {
    types.push_back(TypeOf(column.at("type").get<std::string>()));
    rows->AddField(column.at("name").get<std::string>(), types.back());
  }
  rows->Reserve(recording.at("rows").size());
  for (const json& row : recording.at("rows")) {
    rows->AppendRow();
    // row.at(i) throws for a row with fewer cells than columns; extra cells are ignored.
    for (size_t i = 0; i < types.size(); ++i) SetCell(*rows, static_cast<int>(i), types[i], row.at(i));
  }
  // The cursor is placed on the first row, matching what recording leaves.
  rows->First();
  return rows;
}

}  // namespace dataworks
