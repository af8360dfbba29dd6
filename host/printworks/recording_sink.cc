// The recording sink (sink.h): every event kept in memory as it came, for tests.
#include <string>
#include <utility>
#include <vector>

#include "host/printworks/param.h"
#include "host/printworks/sink.h"
#include "host/vcl/client_dataset.h"

namespace printworks {

namespace {

// A new event at the end of the list, named; the caller fills in the rest.
RecordedEvent& Record(std::vector<RecordedEvent>& events, const char* name) {
  // The reference points into the vector, so it holds only until the next Record call may grow it;
  // each caller fills its event before anything else is recorded.
  RecordedEvent& e = events.emplace_back();
  e.event = name;
  return e;
}

}  // namespace

void TnRecordingSink::OnSet(const std::string& name, const std::string& value) {
  RecordedEvent& e = Record(events_, "set");
  e.name = name;
  e.value = value;
}

void TnRecordingSink::OnSection(int section, const TnpqPowerParam& params,
                                const vcl::TClientDataSet* row) {
  // Collecting the columns first means a field read that throws leaves no half-filled section
  // event in the list.
  decltype(RecordedEvent::row) fields;  // read before the event is added
  // Without a DataSet, or with the cursor past its last row, the section is recorded with an empty
  // row.
  if (row && !row->Eof()) {
    auto* ds = const_cast<vcl::TClientDataSet*>(row);  // read only; the cursor stays
    for (int i = 0; i < ds->FieldCount(); ++i) {
      vcl::TField& field = ds->Fields(i);
      // A null field is kept as an empty text rather than skipped, so every column appears in the
      // row.
      fields.emplace_back(field.FieldName(), field.IsNull() ? std::string() : field.AsString());
    }
  }
  RecordedEvent& e = Record(events_, "section");
  e.section = section;
  // The printed values as they stand when this section is printed, not as the run ends.
  e.params = params.PrintedValues();
  e.row = std::move(fields);
}

void TnRecordingSink::OnProgress(int current, int total) {
  RecordedEvent& e = Record(events_, "progress");
  e.current = current;
  e.total = total;
}

void TnRecordingSink::OnPageEnd() {
  Record(events_, "page_end");
}

void TnRecordingSink::OnCaption(const std::string& object, const std::string& text) {
  RecordedEvent& e = Record(events_, "caption");
  e.name = object;
  e.value = text;
}

void TnRecordingSink::OnError(const std::string& message) {
  RecordedEvent& e = Record(events_, "error");
  e.value = message;
}

void TnRecordingSink::OnForm(const TnpqPowerParam& params) {
  RecordedEvent& e = Record(events_, "form");
  // A form event stores each item's name with its control's current value in params; it carries no
  // row.
  for (const auto& item : params.Items()) {
    e.params.emplace_back(item->Name(), item->Control().Value());
  }
}

// One line per event for comparing in tests: a section line carries only its number, and page_end,
// form and any other event give just their name, so a section's values and row are checked through
// Events().
std::vector<std::string> TnRecordingSink::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(events_.size());
  for (const RecordedEvent& e : events_) {
    if (e.event == "set") {
      lines.push_back("set " + e.name + "=" + e.value);
    } else if (e.event == "section") {
      lines.push_back("section " + std::to_string(e.section));
    } else if (e.event == "progress") {
      lines.push_back("progress " + std::to_string(e.current) + "/" + std::to_string(e.total));
    } else if (e.event == "caption") {
      lines.push_back("caption " + e.name + "=" + e.value);
    } else if (e.event == "error") {
      lines.push_back("error " + e.value);
    } else {
      lines.push_back(e.event);
    }
  }
  return lines;
}

}  // namespace printworks
