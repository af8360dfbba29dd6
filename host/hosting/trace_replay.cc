/*
 * ReplayOf reads the trace once with no report, only to check every line, then returns a printer
 * that reads the file again and calls the report for each event. Between lines, TraceReader keeps
 * the error flag, the run's column names and the row the DataSet last got, all reset at the start
 * of each Read. Every fault becomes a SetUpError naming the file and the line. The recorded error
 * becomes a RecordedError, which RunReport ends as raised because it is no SetUpError.
 */
#include "host/hosting/trace_replay.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/hosting/setup_error.h"
#include "host/printworks/param.h"
#include "host/printworks/report.h"
#include "host/vcl/client_dataset.h"

namespace hosting {

namespace {

// Objects keep their members in the order written: a row's columns are the
// DataSet's, in its order.
using Json = nlohmann::ordered_json;

// The recorded exception, raised again where the run raised it.
struct RecordedError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The DataSet's current row as the trace shows it: the columns and their
// texts, or no row (past the last one).
struct RowState {
  std::vector<std::string> columns;
  std::vector<std::string> values;
  bool at_row = false;
};

class TraceReader {
 public:
  TraceReader(std::filesystem::path path, const printworks::TnLayout& layout)
      : path_(std::move(path)), layout_(layout) {}

  // Reads every line; with a report, prints each event on it.
  void Read(printworks::TnrwReport* report) {
    std::ifstream in(path_, std::ios::binary);
    // The file is opened again at each Read, so a file changed after the checking pass is checked
    // again as it replays.
    if (!in) throw SetUpError("não foi possível ler o trace '" + path_.string() + "'");
    // Every per-run field is reset here, since the same reader serves the checking pass and each
    // replay.
    report_ = report;
    line_number_ = 0;
    columns_known_ = false;
    run_columns_.clear();
    error_seen_ = false;
    row_ = RowState();
    std::string line;
    while (std::getline(in, line)) {
      ++line_number_;
      Event(line);
    }
    if (in.bad()) Refuse("erro de leitura");
  }

 private:
  [[noreturn]] void Refuse(const std::string& what) const {
    throw SetUpError("trace '" + path_.string() + "', linha " + std::to_string(line_number_) +
                     ": " + what);
  }

  void Event(const std::string& line) {
    // An error event must be the last. With a report, the error event throws before the next line
    // is read, so this refusal fires only in the checking pass.
    if (error_seen_) Refuse("evento depois do evento 'error'");
    // With allow_exceptions false, bad JSON gives a discarded value instead of throwing.
    Json event = Json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (event.is_discarded()) Refuse("não é JSON");
    if (!event.is_object()) Refuse("não é um objeto JSON");
    // The event name is read with an empty name, which makes Field and Text word their refusals
    // about the 'event' field itself.
    const std::string name = Text(event, "event", "");
    if (name == "set") {
      Set(Text(event, "name", name), Text(event, "value", name));
    } else if (name == "section") {
      Section(event);
    } else if (name == "progress") {
      // Fields are read whether or not there is a report, so the checking pass refuses the same
      // lines a replay would.
      const int current = Integer(event, "current", name);
      const int total = Integer(event, "total", name);
      if (report_) report_->CSLShowProgress(current, total);
    } else if (name == "page_end") {
      if (report_) report_->RepEndOfPage(true);
    } else if (name == "caption") {
      const std::string object = Text(event, "object", name);
      const std::string text = Text(event, "text", name);
      if (report_) report_->SetDelphiObjCaption(object, text);
    } else if (name == "error") {
      const std::string message = Text(event, "message", name);
      error_seen_ = true;
      // Only a replay raises; the checking pass just marks the error, so any later line is
      // refused.
      if (report_) throw RecordedError(message);
    } else if (name == "form") {
      if (!Field(event, "controls", name).is_array()) Refuse(WrongType("controls", name, "uma lista"));
    } else {
      Refuse("evento desconhecido '" + name + "'");
    }
  }

  void Set(const std::string& name, const std::string& value) {
    if (report_) report_->GetParams().SetValues(name, value);
  }

  void Section(const Json& event) {
    const int section = Integer(event, "section", "section");
    if (!Field(event, "params", "section").is_object()) {
      Refuse(WrongType("params", "section", "um objeto"));
    }
    // A layout with no sections accepts any section number.
    if (!layout_.sections.empty() && layout_.sections.count(section) == 0) {
      Refuse("a seção " + std::to_string(section) + " não está no layout do relatório");
    }
    const auto row = event.find("row");
    if (row == event.end()) {
      // No row field means no DataSet at all, unlike an empty row, which gives a DataSet past its
      // last row.
      if (report_ && report_->DataSet()) report_->SetDataSet(nullptr);
    } else {
      Row(*row);
    }
    if (report_) report_->RepPrintSection(section);
  }

  // The row of a section: checked against the run's columns, and made the
  // DataSet's current row when it differs from the one it holds.
  void Row(const Json& row) {
    if (!row.is_object()) Refuse(WrongType("row", "section", "um objeto"));
    RowState next;
    for (const auto& [column, value] : row.items()) {
      if (!value.is_string()) Refuse("a coluna '" + column + "' da linha não é texto");
      next.columns.push_back(column);
      next.values.push_back(value.get<std::string>());
    }
    // An empty object means past the last row; it keeps the run's known columns, so that DataSet
    // still has them.
    next.at_row = !next.columns.empty();
    if (next.at_row) {
      // The first non-empty row fixes the run's columns in order. Because ordered_json keeps the
      // written order, {"a","b"} followed by {"b","a"} is refused.
      if (columns_known_ && next.columns != run_columns_) {
        Refuse("as colunas da linha diferem das linhas anteriores");
      }
      columns_known_ = true;
      run_columns_ = next.columns;
    } else {
      next.columns = run_columns_;
    }
    if (!report_) return;
    // A section that repeats the row the DataSet already holds leaves the DataSet in place instead
    // of building a new one.
    if (report_->DataSet() && next.at_row == row_.at_row && next.values == row_.values &&
        next.columns == row_.columns) {
      return;
    }
    row_ = std::move(next);
    report_->SetDataSet(DataSetOf(row_));
  }

  static std::unique_ptr<vcl::TClientDataSet> DataSetOf(const RowState& row) {
    auto data_set = std::make_unique<vcl::TClientDataSet>();
    for (const std::string& column : row.columns) {
      data_set->AddField(column, vcl::TFieldType::ftString);
    }
    if (row.at_row) {
      // A single row is appended; every column is ftString, so the values go in as text by
      // position.
      data_set->AppendRow();
      for (size_t i = 0; i < row.values.size(); ++i) {
        data_set->SetString(static_cast<int>(i), row.values[i]);
      }
    }
    data_set->First();
    return data_set;
  }

  const Json& Field(const Json& event, const char* field, const std::string& name) const {
    const auto it = event.find(field);
    if (it == event.end()) {
      Refuse(name.empty() ? std::string("falta o campo 'event'")
                          : "falta o campo '" + std::string(field) + "' do evento '" + name + "'");
    }
    return *it;
  }

  std::string WrongType(const char* field, const std::string& name, const char* kind) const {
    return "o campo '" + std::string(field) + "' do evento '" + name + "' não é " + kind;
  }

  std::string Text(const Json& event, const char* field, const std::string& name) const {
    const Json& value = Field(event, field, name);
    if (!value.is_string()) Refuse(name.empty() ? std::string("o campo 'event' não é texto")
                                                : WrongType(field, name, "texto"));
    return value.get<std::string>();
  }

  int Integer(const Json& event, const char* field, const std::string& name) const {
    const Json& value = Field(event, field, name);
    // Bounds are checked on the int64_t value before the cast, so a value such as 3000000000 is
    // refused instead of wrapping.
    if (!value.is_number_integer() || value.get<int64_t>() < INT32_MIN ||
        value.get<int64_t>() > INT32_MAX) {
      Refuse(WrongType(field, name, "um número inteiro"));
    }
    return static_cast<int>(value.get<int64_t>());
  }

  const std::filesystem::path path_;
  const printworks::TnLayout& layout_;
  printworks::TnrwReport* report_ = nullptr;
  size_t line_number_ = 0;
  bool error_seen_ = false;
  bool columns_known_ = false;
  std::vector<std::string> run_columns_;  // the columns of the run's rows
  RowState row_;                          // what the DataSet holds
};

}  // namespace

Printer ReplayOf(const std::filesystem::path& trace, const printworks::TnLayout& layout) {
  // The reader is held by a shared_ptr, so each copy of the returned Printer replays through the
  // same reader.
  auto reader = std::make_shared<TraceReader>(trace, layout);
  // The checking pass runs now, so a broken trace is refused before anything prints.
  reader->Read(nullptr);
  return [reader](printworks::TnrwReport& report) { reader->Read(&report); };
}

}  // namespace hosting
