#include "host/dataworks/engine_source.h"

#include "host/dataworks/client_dataset.h"
#include "host/dataworks/firebird.h"
#include "host/dataworks/messages.h"
#include "host/dataworks/sql_text.h"

namespace dataworks {

using Firebird::IStatus;

namespace {

constexpr size_t kInitialRows = 256;

bool IsSelect(unsigned type) {
  return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
}

// Fetches every row of an open statement into `data_set`.
void FetchAll(fb::Attachment& attachment, fb::Transaction& transaction, fb::Statement& statement,
              fb::InputMessage& input, fb::ResultReader& reader, TnClientDataSet& data_set) {
  fb::Status status;
  if (!IsSelect(statement->getType(&status))) {
    // EXECUTE PROCEDURE and friends return at most one row.
    statement->execute(&status, transaction.get(), input.Metadata(), input.Buffer(),
                       reader.Metadata(), reader.Buffer());
    if (reader.HasColumns()) reader.AppendRow(attachment, transaction);
    return;
  }
  data_set.Reserve(kInitialRows);
  Firebird::IResultSet* cursor = statement->openCursor(
      &status, transaction.get(), input.Metadata(), input.Buffer(), reader.Metadata(), 0);
  try {
    for (bool more = true; more;) {
      size_t fetched = 0;
      while (fetched < reader.BatchRows() &&
             cursor->fetchNext(&status, reader.Buffer(fetched)) == IStatus::RESULT_OK) {
        ++fetched;
      }
      more = fetched == reader.BatchRows();
      for (size_t i = 0; i < fetched; ++i) reader.AppendRow(attachment, transaction, i);
      if (more) reader.GrowBatch();
    }
    cursor->close(&status);
  } catch (...) {
    cursor->release();
    throw;
  }
}

}  // namespace

TnEngineSource::TnEngineSource(std::shared_ptr<fb::Attachment> attachment)
    : attachment_(std::move(attachment)) {}

TnEngineSource::~TnEngineSource() = default;

std::unique_ptr<TnClientDataSet> TnEngineSource::Run(const std::string& sql,
                                                     const vcl::VariantArray& values) {
  ParsedSql parsed = values.empty() && IsProceduralOrSchema(sql) ? ParsedSql{sql, {}, 0}
                                                                 : ParseParameters(sql);
  return fb::Guarded([&] {
    fb::Transaction transaction(attachment_, fb::Transaction::Mode::kReadOnly);
    fb::Statement statement(attachment_, transaction, parsed.text);
    fb::InputMessage input(statement.get(), parsed.slots, parsed.distinct);
    input.Bind(*attachment_, transaction, values);
    fb::Status status;
    fb::Ref<Firebird::IMessageMetadata> output(statement->getOutputMetadata(&status));
    auto data_set = std::make_unique<TnClientDataSet>();
    fb::ResultReader reader(output.get(), *data_set);
    FetchAll(*attachment_, transaction, statement, input, reader, *data_set);
    transaction.Commit();
    data_set->First();
    return data_set;
  });
}

}  // namespace dataworks
