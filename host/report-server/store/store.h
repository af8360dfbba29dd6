// The portal's own Firebird database: accounts, sessions, API keys, runs and
// the audit trail. The agency database is only ever read; everything the
// portal keeps goes here.
//
// Opening creates the database when it is missing and brings its schema up
// to date (migrations.h). One connection serves the whole process; every use
// of it goes through this object's lock, so the record classes (accounts.h,
// sessions.h, ...) may be called from any thread. When the connection itself
// is lost (a Firebird server restarted, the network dropped), the store opens
// a new one and runs the query or write once more.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "host/dataworks/client_dataset.h"
#include "host/dataworks/connection.h"
#include "host/vcl/variant.h"

namespace reportserver::store {

class Store {
 public:
  // Opens the store at `dsn` (a file, or host[/port]:path on a Firebird
  // server), creating it when it does not exist, and applies the migrations
  // it lacks. Raises std::runtime_error with a one-line Portuguese message.
  static std::unique_ptr<Store> Open(const std::string& dsn,
                                     const dataworks::TnCredentials& credentials = {});

  // One query in a read-only transaction, every row fetched.
  std::unique_ptr<dataworks::TnClientDataSet> Read(const std::string& sql,
                                                    const vcl::VariantArray& values = {});
  // Runs `write` in one read-write transaction, committed when it returns
  // (rolled back when it throws).
  void Write(const std::function<void(dataworks::TnWriteTransaction&)>& write);

  const std::string& Dsn() const { return dsn_; }

 private:
  Store(std::string dsn, dataworks::TnCredentials credentials,
        std::unique_ptr<dataworks::TnConnection> connection);
  // Runs `use` on the connection; once more on a new connection when the
  // first try finds the connection lost.
  template <typename Use>
  auto WithConnection(Use use);

  std::string dsn_;
  dataworks::TnCredentials credentials_;
  std::mutex mutex_;
  std::unique_ptr<dataworks::TnConnection> connection_;
};

// Milliseconds since 1970-01-01 UTC: how the store keeps every time.
int64_t NowMs();

// Whether an engine message says the connection is gone, rather than that
// the statement failed.
bool ConnectionLost(const std::string& message);

}  // namespace reportserver::store
