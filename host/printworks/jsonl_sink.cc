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
    buf_ += R"({"event":"set","name":)";
    AppendJsonString(buf_, name);
    buf_ += R"(,"value":)";
    AppendJsonString(buf_, value);
    EndLine();
  }

  void OnSection(int section, const TnpqPowerParam& params,
                 const vcl::TClientDataSet* row) override {
    buf_ += R"({"event":"section","section":)";
    buf_ += std::to_string(section);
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
    buf_ += R"({"event":"progress","current":)";
    buf_ += std::to_string(current);
    buf_ += R"(,"total":)";
    buf_ += std::to_string(total);
    EndLine();
    const auto now = std::chrono::steady_clock::now();
    if (now - last_progress_flush_ >= std::chrono::milliseconds(50)) {
      last_progress_flush_ = now;
      output_.FlushAll();
    }
  }

  void OnPageEnd() override {
    buf_ += R"({"event":"page_end")";
    EndLine();
  }

  void OnCaption(const std::string& object, const std::string& text) override {
    buf_ += R"({"event":"caption","object":)";
    AppendJsonString(buf_, object);
    buf_ += R"(,"text":)";
    AppendJsonString(buf_, text);
    EndLine();
  }

  void OnError(const std::string& message) override {
    buf_ += R"({"event":"error","message":)";
    AppendJsonString(buf_, message);
    EndLine();
  }

  void OnForm(const TnpqPowerParam& params) override {
    buf_ += R"({"event":"form","controls":[)";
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
