// The jsonl trace: one JSON object per line and per event, written straight
// into a buffer that goes to the stream in large blocks (buffered_output.h).
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "host/printworks/buffered_output.h"
#include "host/printworks/json_text.h"
#include "host/printworks/param.h"
#include "host/printworks/sink.h"
#include "host/vcl/client_dataset.h"

namespace printworks {

namespace {

class JsonlSink : public TnReportSink {
 public:
  explicit JsonlSink(std::ostream& out) : output_(out) {}

  // One printed value as a JSON member ("name":"value"), kept until the
  // value's stamp changes: most values go out unchanged section after section.
  class Member {
   public:
    const std::string& Json(const std::string& name, const std::string& value, uint64_t stamp) {
      if (stamp != stamp_) {
        stamp_ = stamp;
        json_.clear();
        AppendJsonString(json_, name);
        json_ += ':';
        AppendJsonString(json_, value);
      }
      return json_;
    }

   private:
    uint64_t stamp_ = 0;  // stamps start at 1
    std::string json_;
  };

  void OnSet(const std::string& name, const std::string& value) override {
    StartEvent("set");
    AddText("name", name);
    AddText("value", value);
    EndLine();
  }

  void OnSection(int section, const TnpqPowerParam& params,
                 const vcl::TClientDataSet* row) override {
    StartEvent("section");
    AddNumber("section", section);
    buf_ += R"(,"params":{)";
    const auto& printed = params.PrintedValues();
    const auto& stamps = params.PrintedStamps();
    if (member_cache_.size() < printed.size()) member_cache_.resize(printed.size());
    for (size_t i = 0; i < printed.size(); ++i) {
      if (i > 0) buf_ += ',';
      buf_ += member_cache_[i].Json(printed[i].first, printed[i].second, stamps[i]);
    }
    buf_ += '}';
    if (row) {
      buf_ += R"(,"row":{)";
      AppendRow(*const_cast<vcl::TClientDataSet*>(row));
      buf_ += '}';
    }
    EndLine();
  }

  // Progress goes out at once (at most every 50 ms), for whoever shows it
  // while the report prints.
  void OnProgress(int current, int total) override {
    StartEvent("progress");
    AddNumber("current", current);
    AddNumber("total", total);
    EndLine();
    const auto now = std::chrono::steady_clock::now();
    if (now - last_progress_flush_ >= std::chrono::milliseconds(50)) {
      last_progress_flush_ = now;
      output_.FlushAll();
    }
  }

  void OnPageEnd() override {
    StartEvent("page_end");
    EndLine();
  }

  void OnCaption(const std::string& object, const std::string& text) override {
    StartEvent("caption");
    AddText("object", object);
    AddText("text", text);
    EndLine();
  }

  void OnError(const std::string& message) override {
    StartEvent("error");
    AddText("message", message);
    EndLine();
  }

  void OnForm(const TnpqPowerParam& params) override {
    StartEvent("form");
    buf_ += R"(,"controls":[)";
    bool first = true;
    for (const auto& item : params.Items()) {
      if (!first) buf_ += ',';
      first = false;
      const TnFraControle& control = item->Control();
      buf_ += R"({"name":)";
      AppendJsonString(buf_, item->Name());
      buf_ += R"(,"text":)";
      AppendJsonString(buf_, control.GetAsString());
      buf_ += R"(,"value":)";
      AppendJsonString(buf_, control.Value());
      buf_ += R"(,"enabled":)";
      buf_ += control.Enabled() ? "true" : "false";
      buf_ += '}';
    }
    buf_ += ']';
    EndLine();
  }

  void Finish() override { output_.FlushAll(); }

 private:
  // The current row, column name to text (a null reads as the empty text);
  // nothing when the cursor is past the last row.
  void AppendRow(vcl::TClientDataSet& ds) {
    if (ds.Eof()) return;
    const int count = ds.FieldCount();
    for (int i = 0; i < count; ++i) {
      vcl::TField& field = ds.Fields(i);
      if (i) buf_ += ',';
      AppendJsonString(buf_, field.FieldName());
      buf_ += ':';
      AppendJsonString(buf_, field.IsNull() ? std::string() : field.AsString());
    }
  }

  // An event's line: {"event":"<name>" then ,"<key>":<value> members, then
  // EndLine. Event and member names are plain words, written as they are.
  void StartEvent(const char* event) {
    buf_ += R"({"event":")";
    buf_ += event;
    buf_ += '"';
  }

  void AddText(const char* key, const std::string& value) {
    AddKey(key);
    AppendJsonString(buf_, value);
  }

  void AddNumber(const char* key, int value) {
    AddKey(key);
    buf_ += std::to_string(value);
  }

  void AddKey(const char* key) {
    buf_ += ",\"";
    buf_ += key;
    buf_ += "\":";
  }

  void EndLine() {
    buf_ += "}\n";
    output_.FlushIfFull();
  }

  BufferedOutput output_;
  std::string& buf_ = output_.Text();  // what is written goes here
  std::vector<Member> member_cache_;  // by position in the printed values
  std::chrono::steady_clock::time_point last_progress_flush_{};
};

}  // namespace

std::unique_ptr<TnReportSink> MakeJsonlSink(std::ostream& out) {
  return std::make_unique<JsonlSink>(out);
}

}  // namespace printworks
