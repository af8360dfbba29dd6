// Recordings of query results, a test facility of the host: a recorder keeps
// every query a connection runs (its text, its values, the columns and the
// rows the engine returned) as one JSON file per distinct query in a
// directory, or the engine's message when it refused the query; a replay serves those rows again by text and values, with no
// database at all, and refuses any query it has no recording of. This is how
// the Windows build runs every report against real data recorded on Linux.
#pragma once

#include <memory>
#include <string>

#include "host/vcl/variant.h"

namespace dataworks {

class TnClientDataSet;

class TnQueryRecorder {
 public:
  // Creates `directory` when missing. Raises vcl::Exception when it cannot.
  explicit TnQueryRecorder(std::string directory);
  // Writes the rows of `rows` (all of them, in query order; the cursor goes
  // back to the first row). The same query run twice keeps one file.
  void Keep(const std::string& sql, const vcl::VariantArray& values, TnClientDataSet& rows) const;
  // Keeps the engine's error message for a query it refused.
  void KeepError(const std::string& sql, const vcl::VariantArray& values,
                 const std::string& message) const;

 private:
  std::string directory_;
};

class TnQueryReplay {
 public:
  // Raises vcl::Exception when `directory` does not exist.
  explicit TnQueryReplay(std::string directory);
  // A new dataset with the recorded columns and rows, the cursor on the first
  // row; a recorded refusal raises vcl::Exception with the engine's message.
  // Raises vcl::Exception "consulta não gravada em '<dir>': <sql>" for a
  // query whose text and values were not recorded.
  std::unique_ptr<TnClientDataSet> Serve(const std::string& sql,
                                         const vcl::VariantArray& values) const;

 private:
  std::string directory_;
};

}  // namespace dataworks
