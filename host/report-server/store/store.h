// The portal's own Firebird database: accounts, sessions, API keys, runs and
// the audit trail. The agency database is only ever read; everything the
// portal keeps goes here.
//
// Opening creates the database when it is missing and brings its schema up
// to date (migrations.h). A small pool of connections serves the process
// (connection_pool.h), each lent to one caller at a time, so the record
// classes (accounts.h, sessions.h, ...) may be called from any thread. Every
// wait is bounded and its message says what it waited for: a free
// connection, attaching, another transaction's record lock.
//
// When the connection itself is lost (a Firebird server restarted, the
// network dropped), the store opens a new one and runs the query or write
// once more. A write is applied once all the same: each one records a key
// of its own in its transaction, and one whose commit may have gone through
// is looked for before it is run again.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "host/dataworks/client_dataset.h"
#include "host/dataworks/connection.h"
#include "host/report-server/store/connection_pool.h"
#include "host/vcl/variant.h"

namespace reportserver::store {

class Store {
 public:
  // Opens the store at `dsn` (a file, or host[/port]:path on a Firebird
  // server), creating it when it does not exist, and applies the migrations
  // it lacks. Raises std::runtime_error with a one-line Portuguese message.
  static std::unique_ptr<Store> Open(const std::string& dsn,
                                     const dataworks::TnCredentials& credentials = {},
                                     const PoolLimits& limits = {});

  // One query in a read-only transaction, every row fetched.
  std::unique_ptr<dataworks::TnClientDataSet> Read(const std::string& sql,
                                                    const vcl::VariantArray& values = {});
  // Runs `write` in one read-write transaction, committed when it returns
  // (rolled back when it throws). `write` may run again when the connection
  // is lost part-way, or when the engine refused it at once for a row
  // another writer held; it is never committed twice.
  void Write(const std::function<void(dataworks::TnWriteTransaction&)>& write);

  const std::string& Dsn() const { return dsn_; }
  PoolFigures Pool() const { return pool_.Figures(); }

 private:
  Store(std::string dsn, dataworks::TnCredentials credentials, const PoolLimits& limits);
  // Runs `use` on a lent connection; once more on a new connection when the
  // first try finds the connection lost (`retry` says whether to).
  template <typename Use, typename Retry>
  auto WithConnection(Use use, Retry retry);
  void ForgetOldWriteKeys();

  std::string dsn_;
  ConnectionPool pool_;
  const std::string key_prefix_;  // this Store's own, random
  std::atomic<uint64_t> writes_{0};
  std::atomic<bool> forget_again_{false};  // the last clean-up failed
};

// Milliseconds since 1970-01-01 UTC: how the store keeps every time.
int64_t NowMs();

// Whether `error` is the engine refusing a row because another writer has
// it: a key already there, or a record another transaction holds (or held
// until the wait ran out). Claims read it as "taken by someone else".
bool TakenByAnother(const std::exception& error);

}  // namespace reportserver::store
