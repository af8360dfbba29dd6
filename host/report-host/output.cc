#include "host/report-host/output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>

namespace report_host {

namespace {

// Set when a write went past the file-size limit, by any writer of the
// process: a library that writes temporary files of its own (the xlsx
// packager) may not check its writes, and its document would come out cut
// short yet complete-looking.
volatile std::sig_atomic_t g_file_size_exceeded = 0;

#if defined(SIGXFSZ)
extern "C" void NoteFileSizeExceeded(int) { g_file_size_exceeded = 1; }
#endif

// The reason of a failed write, in the user's words. errno is read right
// after the failure shows; an unrelated value gives the general reason.
std::string Reason(int error) {
  switch (error) {
    case ENOSPC: return "disco cheio";
    case EFBIG: return "o arquivo passou do tamanho máximo permitido";
#if defined(EDQUOT)
    case EDQUOT: return "cota de disco esgotada";
#endif
    case EIO: return "erro de entrada e saída";
    case EPIPE: return "a saída foi fechada";
    default: return "erro de escrita";
  }
}

}  // namespace

Output::Output(const std::string& path) : path_(path), out_(&std::cout) {
  if (path_.empty()) return;
  file_.open(path_, std::ios::binary | std::ios::trunc);
  if (!file_) throw OutputError("não foi possível criar '" + path_ + "'");
  out_ = &file_;
}

Output::~Output() {
  if (!(failed_ || discard_) || path_.empty()) return;
  file_.close();
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

void Output::Check() {
  if (failed_ || !*out_ || g_file_size_exceeded) Fail();
}

void Output::Close() {
  Check();
  out_->flush();
  if (file_.is_open()) file_.close();
  if (!*out_) Fail();
}

void Output::Fail() {
  const int error = g_file_size_exceeded ? EFBIG : errno;
  failed_ = true;
  const std::string where = path_.empty() ? "a saída" : "'" + path_ + "'";
  throw OutputError("não foi possível gravar " + where + " por inteiro: " + Reason(error));
}

void OutputCheckSink::OnSet(const std::string& name, const std::string& value) {
  TnForwardingSink::OnSet(name, value);
  output_.Check();
}

void OutputCheckSink::OnSection(int section, const printworks::TnpqPowerParam& params,
                                const vcl::TClientDataSet* row) {
  TnForwardingSink::OnSection(section, params, row);
  output_.Check();
}

void OutputCheckSink::OnProgress(int current, int total) {
  TnForwardingSink::OnProgress(current, total);
  output_.Check();
}

void OutputCheckSink::OnPageEnd() {
  TnForwardingSink::OnPageEnd();
  output_.Check();
}

void OutputCheckSink::OnCaption(const std::string& object, const std::string& text) {
  TnForwardingSink::OnCaption(object, text);
  output_.Check();
}

void OutputCheckSink::OnError(const std::string& message) {
  TnForwardingSink::OnError(message);
  output_.Check();
}

void OutputCheckSink::OnForm(const printworks::TnpqPowerParam& params) {
  TnForwardingSink::OnForm(params);
  output_.Check();
}

void OutputCheckSink::Finish() {
  TnForwardingSink::Finish();
  output_.Check();
}

void NoteFileSizeSignal() {
#if defined(SIGXFSZ)
  std::signal(SIGXFSZ, NoteFileSizeExceeded);
#endif
}

}  // namespace report_host
