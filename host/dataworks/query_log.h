// Recordings of query results, a test facility of the host: the recording
// wrapper keeps every query that passes through it (its text, its values in
// the form of query_json.h, the columns and the rows its source returned) as
// one JSON file per distinct query in a directory, or the message when the
// source refused the query; the replay source serves those rows again by
// text and values, with no database at all, and refuses any query it has no
// recording of. This is how the Windows build runs every report against real
// data recorded on Linux.
#pragma once

#include <memory>
#include <string>

#include "host/dataworks/query_source.h"
#include "host/vcl/variant.h"

namespace dataworks {

class TnClientDataSet;

class TnRecordingSource : public TnQuerySource {
 public:
  // Creates `directory` when missing. Raises vcl::Exception when it cannot.
  TnRecordingSource(std::unique_ptr<TnQuerySource> inner, std::string directory);

  // Runs the query on the inner source and writes its rows (all of them, in
  // query order; the cursor stays on the first row), or its refusal, which
  // is raised again. The same query run twice keeps one file.
  std::unique_ptr<TnClientDataSet> Run(const std::string& sql,
                                       const vcl::VariantArray& values) override;

 private:
  std::unique_ptr<TnQuerySource> inner_;
  std::string directory_;
};

class TnQueryReplay : public TnQuerySource {
 public:
  // Raises vcl::Exception when `directory` does not exist.
  explicit TnQueryReplay(std::string directory);
  // A new dataset with the recorded columns and rows, the cursor on the first
  // row; a recorded refusal raises vcl::Exception with the recorded message.
  // Raises vcl::Exception "consulta não gravada em '<dir>': <sql>" for a
  // query whose text and values were not recorded.
  std::unique_ptr<TnClientDataSet> Run(const std::string& sql,
                                       const vcl::VariantArray& values) override;

 private:
  std::string directory_;
};

}  // namespace dataworks
