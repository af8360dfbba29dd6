// The engine as a query source: each query runs in a read-only transaction of
// its own on the connection's attachment, and every row is fetched into a new
// dataset.
#pragma once

#include <memory>
#include <string>

#include "host/dataworks/query_source.h"

namespace dataworks {

namespace fb {
class Attachment;
}  // namespace fb

class TnEngineSource : public TnQuerySource {
 public:
  explicit TnEngineSource(std::shared_ptr<fb::Attachment> attachment);
  ~TnEngineSource() override;

  // An engine error raises vcl::Exception with the engine's message.
  std::unique_ptr<TnClientDataSet> Run(const std::string& sql,
                                       const vcl::VariantArray& values) override;

 private:
  std::shared_ptr<fb::Attachment> attachment_;
};

}  // namespace dataworks
