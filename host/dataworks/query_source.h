// Where a connection's queries are answered. A source runs one query and
// hands back every row in a new dataset: the engine (engine_source.h) and the
// replay of recordings (query_log.h) are sources; recording (query_log.h),
// fault injection (fault_injection.h) and the benchmarks' capture
// (query_capture.h) are wrappers, each a source around another, which the
// connection composes (connection.h).
#pragma once

#include <memory>
#include <string>

#include "host/vcl/variant.h"

namespace dataworks {

class TnClientDataSet;

class TnQuerySource {
 public:
  virtual ~TnQuerySource() = default;

  // Runs `sql` with `values` as TnConnection::Query describes, the cursor of
  // the new dataset on its first row. A refusal raises vcl::Exception with
  // the message the report is to see.
  virtual std::unique_ptr<TnClientDataSet> Run(const std::string& sql,
                                               const vcl::VariantArray& values) = 0;
};

}  // namespace dataworks
