// The progress bar a run draws on standard error while it prints, when
// standard error is a terminal: a sink wrapper the host puts around the
// rendering, drawing from the run's progress events. Redraws are throttled
// so that a report of a million lines spends next to nothing on it.
#pragma once

#include <chrono>
#include <cstdio>

#include "host/printworks/forwarding_sink.h"

namespace printworks {

class TnProgressBar {
 public:
  // Draws on `out` only when `enabled` (the host passes StderrIsTerminal()).
  TnProgressBar(std::FILE* out, bool enabled);
  ~TnProgressBar();
  TnProgressBar(const TnProgressBar&) = delete;
  TnProgressBar& operator=(const TnProgressBar&) = delete;

  void Show(int current, int total);
  // Erases the bar if one is drawn.
  void Finish();

  static bool StderrIsTerminal();

 private:
  void Draw(int current, int total);

  std::FILE* out_;
  bool enabled_;
  bool drawn_ = false;  // a line is on screen and not yet ended
  unsigned calls_ = 0;
  std::chrono::steady_clock::time_point last_draw_{};
};

// Passes every event on to `inner` and shows the progress events on the bar.
// The bar is erased when the last record is reached, before the error, the
// form and the end of the rendering go out, and when the wrapper goes.
class TnProgressBarSink : public TnForwardingSink {
 public:
  TnProgressBarSink(TnReportSink& inner, std::FILE* out, bool enabled)
      : TnForwardingSink(inner), bar_(out, enabled) {}

  void OnProgress(int current, int total) override {
    TnForwardingSink::OnProgress(current, total);
    bar_.Show(current, total);
  }
  void OnError(const std::string& message) override {
    bar_.Finish();
    TnForwardingSink::OnError(message);
  }
  void OnForm(const TnpqPowerParam& params) override {
    bar_.Finish();
    TnForwardingSink::OnForm(params);
  }
  void Finish() override {
    bar_.Finish();
    TnForwardingSink::Finish();
  }

 private:
  TnProgressBar bar_;
};

}  // namespace printworks
