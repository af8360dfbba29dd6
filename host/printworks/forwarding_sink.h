// A sink that passes every event on to another one: the base of the wrappers
// a host puts around a rendering (a progress bar, a check of the output).
// A wrapper overrides the events it adds to and calls the base for the rest.
#pragma once

#include <string>

#include "host/printworks/sink.h"

namespace printworks {

class TnForwardingSink : public TnReportSink {
 public:
  explicit TnForwardingSink(TnReportSink& inner) : inner_(inner) {}

  void OnSet(const std::string& name, const std::string& value) override {
    inner_.OnSet(name, value);
  }
  void OnSection(int section, const TnpqPowerParam& params,
                 const vcl::TClientDataSet* row) override {
    inner_.OnSection(section, params, row);
  }
  void OnProgress(int current, int total) override { inner_.OnProgress(current, total); }
  void OnPageEnd() override { inner_.OnPageEnd(); }
  void OnCaption(const std::string& object, const std::string& text) override {
    inner_.OnCaption(object, text);
  }
  void OnError(const std::string& message) override { inner_.OnError(message); }
  void OnForm(const TnpqPowerParam& params) override { inner_.OnForm(params); }
  void Finish() override { inner_.Finish(); }

 protected:
  TnReportSink& Inner() { return inner_; }

 private:
  TnReportSink& inner_;
};

}  // namespace printworks
