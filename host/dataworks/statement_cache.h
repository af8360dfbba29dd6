// The statements a connection has prepared for its queries, kept by text so
// that a query run again with new values is not prepared again: its parsed
// text, the engine's statement, its input message (whose layout is rebuilt
// only when the kinds of the values change) and its output description.
// Bounded: at most `capacity` statements; keeping one more frees the least
// recently used. A statement whose run failed is dropped by its user, never
// run again. Every statement is freed with the cache, and before the
// connection changes the schema (TnWriteTransaction), so that none holds on
// to an object a schema statement drops or alters. Private to the data
// layer; one thread at a time, as its connection.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "host/dataworks/firebird.h"
#include "host/dataworks/messages.h"
#include "host/dataworks/sql_text.h"

namespace dataworks::fb {

struct PreparedQuery {
  // Prepares `parsed.text` on `attachment` (the transaction only for the
  // engine to read the metadata with). Raises Firebird::FbException.
  PreparedQuery(std::shared_ptr<Attachment> attachment, Transaction& transaction, ParsedSql parsed);

  ParsedSql parsed;
  Statement statement;
  InputMessage input;
  Ref<Firebird::IMessageMetadata> output;
  unsigned type;  // isc_info_sql_stmt_*
};

class StatementCache {
 public:
  static constexpr size_t kDefaultCapacity = 64;
  explicit StatementCache(size_t capacity = kDefaultCapacity);
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // The statement kept under `key`, now the most recently used; null when
  // none is.
  PreparedQuery* Find(const std::string& key);
  // Keeps `query` under `key` (which Find did not know) as the most recently
  // used, freeing the least recently used one when the cache is full.
  PreparedQuery& Keep(const std::string& key, std::unique_ptr<PreparedQuery> query);
  // Frees the statement kept under `key`, if any.
  void Drop(const std::string& key);
  // Frees every statement.
  void Clear();
  size_t Size() const { return order_.size(); }

 private:
  using Entry = std::pair<std::string, std::unique_ptr<PreparedQuery>>;
  size_t capacity_;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

}  // namespace dataworks::fb
