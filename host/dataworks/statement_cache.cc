/*
 * A least-recently-used cache of prepared statements: order_ lists entries newest first, and
 * index_ maps each key to its list position.
 */
#include "host/dataworks/statement_cache.h"

namespace dataworks::fb {

namespace {

unsigned TypeOf(Statement& statement) {
  Status status;
  return statement->getType(&status);
}

Firebird::IMessageMetadata* OutputOf(Statement& statement) {
  Status status;
  return statement->getOutputMetadata(&status);
}

}  // namespace

// Members are built in declaration order, and parsed comes first, so statement reads the moved-in
// text from parsed.
PreparedQuery::PreparedQuery(std::shared_ptr<Attachment> attachment, Transaction& transaction,
                             ParsedSql parsed_sql)
    : parsed(std::move(parsed_sql)),
      statement(std::move(attachment), transaction, parsed.text),
      input(statement.get(), parsed.slots, parsed.distinct),
      output(OutputOf(statement)),
      type(TypeOf(statement)) {}

// The capacity is clamped to at least 1, so Keep's eviction always leaves room.
StatementCache::StatementCache(size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

PreparedQuery* StatementCache::Find(const std::string& key) {
  auto found = index_.find(key);
  if (found == index_.end()) return nullptr;
  // splice moves the entry to the front without invalidating iterators, so index_ stays valid.
  order_.splice(order_.begin(), order_, found->second);
  return found->second->second.get();
}

PreparedQuery& StatementCache::Keep(const std::string& key, std::unique_ptr<PreparedQuery> query) {
  // Dropping first keeps a repeated key from leaving a stale entry behind.
  Drop(key);
  while (order_.size() >= capacity_) {
    index_.erase(order_.back().first);
    order_.pop_back();
  }
  order_.emplace_front(key, std::move(query));
  index_[key] = order_.begin();
  return *order_.front().second;
}

void StatementCache::Drop(const std::string& key) {
  auto found = index_.find(key);
  if (found == index_.end()) return;
  order_.erase(found->second);
  index_.erase(found);
}

void StatementCache::Clear() {
  index_.clear();
  order_.clear();
}

}  // namespace dataworks::fb
