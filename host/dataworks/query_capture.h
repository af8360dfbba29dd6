// The benchmarks' capture of the queries a report runs: a wrapper that
// appends each query's text and values to a file before running it, one JSON
// object a line, {"sql": "...", "values": [...]} with the values in the form
// of query_json.h; and the reader of such a file. The benchmarks run the
// captured queries again (bench-engine, bench-fetch), so that what they
// measure is exactly what the report ran.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/dataworks/query_source.h"
#include "host/vcl/variant.h"

namespace dataworks {

class TnCapturingSource : public TnQuerySource {
 public:
  // Opens `path` for appending. Raises vcl::Exception
  // "não foi possível abrir o arquivo de captura '<path>'" when it cannot.
  TnCapturingSource(std::unique_ptr<TnQuerySource> inner, const std::string& path);

  // Writes the query's line (flushed, so that a run that dies keeps what it
  // ran), then runs it on the inner source. A line that cannot be written
  // raises vcl::Exception.
  std::unique_ptr<TnClientDataSet> Run(const std::string& sql,
                                       const vcl::VariantArray& values) override;

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<TnQuerySource> inner_;
  std::string path_;
  std::unique_ptr<std::FILE, Closer> file_;
};

struct TnCapturedQuery {
  std::string sql;
  vcl::VariantArray values;
};

// Every query of the capture file `path`, in the order they ran. Raises
// vcl::Exception when the file cannot be read or a line is not a query.
std::vector<TnCapturedQuery> ReadCapturedQueries(const std::string& path);

// The capture file asked for by the environment (BENCH_CAPTURE), or "" when
// none is; and its line for a program's --help, under "Environment:".
std::string CaptureFileFromEnvironment();
inline constexpr const char* kCaptureHelp =
    "  BENCH_CAPTURE=FILE     benchmarks: append the text and values of every query\n"
    "                         of the run to FILE, one JSON object a line\n";

}  // namespace dataworks
