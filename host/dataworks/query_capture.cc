/*
 * Wraps a query source so that each query's text and values are appended as one JSON line to a
 * capture file before the inner source runs it, and reads such a file back. The constructor opens
 * the file in append mode, so repeated runs add to it. Run writes and flushes the line, then
 * delegates. ReadCapturedQueries parses the file line by line, skipping blank lines, and rebuilds
 * each text and value array through the query_json decoders.
 */
#include "host/dataworks/query_capture.h"

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "host/dataworks/client_dataset.h"
#include "host/dataworks/query_json.h"
#include "host/vcl/exceptions.h"

namespace dataworks {

using nlohmann::json;

TnCapturingSource::TnCapturingSource(std::unique_ptr<TnQuerySource> inner, const std::string& path)
    : inner_(std::move(inner)), path_(path), file_(std::fopen(path.c_str(), "ab")) {
  // fopen gives null when the file cannot be opened, for example when its directory does not
  // exist.
  if (!file_) throw vcl::Exception("não foi possível abrir o arquivo de captura '" + path_ + "'");
}

std::unique_ptr<TnClientDataSet> TnCapturingSource::Run(const std::string& sql,
                                                        const vcl::VariantArray& values) {
  // The text goes through BytesToJson with binary false, so valid UTF-8 stays a string and any
  // other bytes become the hex form.
  const json line{{"sql", BytesToJson(sql, false)}, {"values", ValuesToJson(values)}};
  // A compact dump has no newlines, and newlines inside strings are escaped, so each query is
  // exactly one line.
  const std::string text = line.dump() + "\n";
  // The write happens before the inner Run, so a query that the inner source refuses is still
  // captured.
  if (std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size() ||
      std::fflush(file_.get()) != 0) {
    throw vcl::Exception("não foi possível gravar no arquivo de captura '" + path_ + "'");
  }
  return inner_->Run(sql, values);
}

std::vector<TnCapturedQuery> ReadCapturedQueries(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw vcl::Exception("não foi possível ler o arquivo de captura '" + path + "'");
  std::vector<TnCapturedQuery> queries;
  std::string line;
  // number counts every line, blank ones included, so the error names the file's real line.
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty()) continue;
    try {
      const json query = json::parse(line);
      queries.push_back({BytesFromJson(query.at("sql")), ValuesFromJson(query.at("values"))});
    } catch (const std::exception& e) {
      throw vcl::Exception("linha " + std::to_string(number) + " de '" + path +
                           "' não é uma consulta capturada: " + e.what());
    }
  }
  return queries;
}

std::string CaptureFileFromEnvironment() {
  const char* path = std::getenv("BENCH_CAPTURE");
  // A variable that is set but empty also gives "".
  return path ? path : "";
}

}  // namespace dataworks
