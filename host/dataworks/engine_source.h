// The engine as a query source: each query runs in a read-only transaction of
// its own on the connection's attachment, and every row is fetched into a new
// dataset. Statements are prepared once per text and kept in the
// connection's statement cache (statement_cache.h) for the next run with new
// values; a statement whose run failed is dropped from it, so the next run
// prepares the text again.
#pragma once

#include <memory>
#include <string>

#include "host/dataworks/query_source.h"

namespace dataworks {

namespace fb {
class Attachment;
class StatementCache;
}  // namespace fb

class TnEngineSource : public TnQuerySource {
 public:
  TnEngineSource(std::shared_ptr<fb::Attachment> attachment,
                 std::shared_ptr<fb::StatementCache> statements);
  ~TnEngineSource() override;

  // An engine error raises vcl::Exception with the engine's message.
  std::unique_ptr<TnClientDataSet> Run(const std::string& sql,
                                       const vcl::VariantArray& values) override;

 private:
  std::shared_ptr<fb::Attachment> attachment_;
  std::shared_ptr<fb::StatementCache> statements_;
};

}  // namespace dataworks
