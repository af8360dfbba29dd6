// Where report-host writes its rendering (a file, or standard output), and
// the promise that goes with it: the rendering is written whole, or the host
// says it was not. The stream is checked after every event of the run (each
// flush of a rendering happens inside one) and once more when it is closed;
// at the first failure the run stops with a one-line message naming what
// failed, and a file cut short is removed so that no truncated document is
// left looking whole. A file grown past the process's size limit fails its
// write (EFBIG) instead of killing the host, and any such write in the
// process, temporary files of the renderings included, fails the output:
// NoteFileSizeSignal().
#pragma once

#include <fstream>
#include <ostream>
#include <string>

#include "host/hosting/setup_error.h"
#include "host/printworks/forwarding_sink.h"

namespace report_host {

// The output could not be written whole.
struct OutputError : hosting::SetUpError {
  using hosting::SetUpError::SetUpError;
};

class Output {
 public:
  // `path` empty: standard output. Raises OutputError when the file cannot
  // be created.
  explicit Output(const std::string& path);
  // Removes a file whose writing failed or that was discarded.
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  std::ostream& Stream() { return *out_; }
  bool Failed() const { return failed_ || !*out_; }
  // Raises OutputError when a write has failed.
  void Check();
  // Flushes and closes; raises OutputError when anything failed.
  void Close();
  // The document will not be whole (the rendering failed): the file goes.
  void Discard() { discard_ = true; }

 private:
  [[noreturn]] void Fail();

  std::string path_;
  std::ofstream file_;
  std::ostream* out_;
  bool failed_ = false;
  bool discard_ = false;
};

// Passes every event on to the rendering, then checks the output.
class OutputCheckSink : public printworks::TnForwardingSink {
 public:
  OutputCheckSink(printworks::TnReportSink& inner, Output& output)
      : TnForwardingSink(inner), output_(output) {}

  void OnSet(const std::string& name, const std::string& value) override;
  void OnSection(int section, const printworks::TnpqPowerParam& params,
                 const vcl::TClientDataSet* row) override;
  void OnProgress(int current, int total) override;
  void OnPageEnd() override;
  void OnCaption(const std::string& object, const std::string& text) override;
  void OnError(const std::string& message) override;
  void OnForm(const printworks::TnpqPowerParam& params) override;
  void Finish() override;

 private:
  Output& output_;
};

// A write past the file-size limit fails with EFBIG rather than ending the
// process with nothing said; the signal is only noted, and fails the output
// at its next check (POSIX only).
void NoteFileSizeSignal();

}  // namespace report_host
