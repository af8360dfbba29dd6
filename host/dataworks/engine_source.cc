/*
 * Runs one query text on the engine. Run looks up a prepared statement under a key made of a
 * prefix and the text, and on a miss prepares it and stores it in the shared statement cache. It
 * then has Execute bind the values and fill a dataset, either from one execute or from a cursor
 * read in batches, all inside a fresh read-only transaction. The transaction is committed only
 * after every row is in the dataset. Any exception drops the cached statement, and Guarded turns
 * an engine exception into TnEngineError.
 */
#include "host/dataworks/engine_source.h"

#include "host/dataworks/client_dataset.h"
#include "host/dataworks/firebird.h"
#include "host/dataworks/messages.h"
#include "host/dataworks/sql_text.h"
#include "host/dataworks/statement_cache.h"

namespace dataworks {

using Firebird::IStatus;

namespace {

// Rows reserved up front for a select's dataset, before the first batch is read.
constexpr size_t kInitialRows = 256;

bool IsSelect(unsigned type) {
  return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
}

// Runs a prepared query with `values` in `transaction` and fetches every
// row into a new dataset.
std::unique_ptr<TnClientDataSet> Execute(fb::Attachment& attachment, fb::Transaction& transaction,
                                         fb::PreparedQuery& query, const vcl::VariantArray& values) {
  query.input.Bind(attachment, transaction, values);
  auto data_set = std::make_unique<TnClientDataSet>();
  fb::ResultReader reader(query.output.get(), *data_set);
  fb::Status status;
  if (!IsSelect(query.type)) {
    // EXECUTE PROCEDURE and friends return at most one row.
    query.statement->execute(&status, transaction.get(), query.input.Metadata(),
                             query.input.Buffer(), reader.Metadata(), reader.Buffer());
    // Only a statement with output columns yields a row here; one with no outputs leaves the
    // dataset empty.
    if (reader.HasColumns()) reader.AppendRow(attachment, transaction);
    return data_set;
  }
  data_set->Reserve(kInitialRows);
  Firebird::IResultSet* cursor =
      query.statement->openCursor(&status, transaction.get(), query.input.Metadata(),
                                  query.input.Buffer(), reader.Metadata(), 0);
  try {
    // Each pass fills up to BatchRows buffers. A full batch means more rows may follow, so the
    // batch is grown and another pass runs. A short batch, even an empty one, ends the loop: with
    // BatchRows 4 and 3 rows left, fetched is 3 and more becomes false.
    for (bool more = true; more;) {
      size_t fetched = 0;
      while (fetched < reader.BatchRows() &&
             cursor->fetchNext(&status, reader.Buffer(fetched)) == IStatus::RESULT_OK) {
        ++fetched;
      }
      more = fetched == reader.BatchRows();
      // Rows are converted only after the batch is fetched, because each buffer is addressed by
      // its index i.
      for (size_t i = 0; i < fetched; ++i) reader.AppendRow(attachment, transaction, i);
      if (more) reader.GrowBatch();
    }
    cursor->close(&status);
  } catch (...) {
    // On any exception, including one from close, the cursor is released and the exception goes on
    // to Run, which drops the statement.
    cursor->release();
    throw;
  }
  return data_set;
}

}  // namespace

TnEngineSource::TnEngineSource(std::shared_ptr<fb::Attachment> attachment,
                               std::shared_ptr<fb::StatementCache> statements)
    : attachment_(std::move(attachment)), statements_(std::move(statements)) {}

TnEngineSource::~TnEngineSource() = default;

std::unique_ptr<TnClientDataSet> TnEngineSource::Run(const std::string& sql,
                                                     const vcl::VariantArray& values) {
  // Procedure and trigger bodies keep their :variables; the same text run
  // with values is parsed, so it is another statement.
  const bool as_written = values.empty() && IsProceduralOrSchema(sql);
  // The prefix keeps the two forms of one text apart: "SELECT 1" run without values and not
  // procedural is stored as "p:SELECT 1", and an as-written body as "w:" plus its text.
  const std::string key = (as_written ? "w:" : "p:") + sql;
  fb::PreparedQuery* query = statements_->Find(key);
  ParsedSql parsed;
  // The text is parsed only on a cache miss, before the transaction opens; as_written keeps the
  // text unchanged with no parameters.
  if (!query) parsed = as_written ? ParsedSql{sql, {}, 0} : ParseParameters(sql);
  return fb::Guarded([&] {
    fb::Transaction transaction(attachment_, fb::Transaction::Mode::kReadOnly);
    if (!query) {
      // The cache owns the new statement, and query points into it. Preparing needs a transaction,
      // so it happens inside the one opened just above.
      query = &statements_->Keep(
          key, std::make_unique<fb::PreparedQuery>(attachment_, transaction, std::move(parsed)));
    }
    try {
      std::unique_ptr<TnClientDataSet> data_set = Execute(*attachment_, transaction, *query, values);
      // If Execute or Commit throws, the transaction's destructor rolls it back.
      transaction.Commit();
      data_set->First();
      return data_set;
    } catch (...) {
      // Whatever failed, the statement is not trusted again.
      statements_->Drop(key);
      throw;
    }
  });
}

}  // namespace dataworks
