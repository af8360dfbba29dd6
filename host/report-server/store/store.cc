#include "host/report-server/store/store.h"

#include <chrono>
#include <stdexcept>

#include "host/report-server/store/migrations.h"

namespace reportserver::store {

namespace {

// Opens the database, or creates it when it cannot be opened. When two
// servers start at once on a new store, one creates it and the other finds
// it made on its second try.
std::unique_ptr<dataworks::TnConnection> OpenOrCreate(const std::string& dsn,
                                                      const dataworks::TnCredentials& credentials) {
  std::string first_error;
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      return dataworks::TnConnection::Open(dsn, credentials);
    } catch (const std::exception& e) {
      if (first_error.empty()) first_error = e.what();
    }
    try {
      return dataworks::TnConnection::Create(dsn, credentials);
    } catch (const std::exception&) {
    }
  }
  throw std::runtime_error("armazenamento do portal: " + first_error);
}

}  // namespace

Store::Store(std::string dsn, dataworks::TnCredentials credentials,
             std::unique_ptr<dataworks::TnConnection> connection)
    : dsn_(std::move(dsn)), credentials_(std::move(credentials)), connection_(std::move(connection)) {}

bool ConnectionLost(const std::string& message) {
  for (const char* sign : {"connection shutdown", "connection lost", "Error reading data from the connection",
                           "Error writing data to the connection", "Unable to complete network request"}) {
    if (message.find(sign) != std::string::npos) return true;
  }
  return false;
}

template <typename Use>
auto Store::WithConnection(Use use) {
  std::lock_guard lock(mutex_);
  try {
    return use(*connection_);
  } catch (const std::exception& e) {
    if (!ConnectionLost(e.what())) throw;
  }
  connection_ = dataworks::TnConnection::Open(dsn_, credentials_);
  return use(*connection_);
}

std::unique_ptr<Store> Store::Open(const std::string& dsn,
                                   const dataworks::TnCredentials& credentials) {
  auto connection = OpenOrCreate(dsn, credentials);
  try {
    ApplyMigrations(*connection);
  } catch (const std::exception& e) {
    throw std::runtime_error("armazenamento do portal '" + dsn + "': " + e.what());
  }
  return std::unique_ptr<Store>(new Store(dsn, credentials, std::move(connection)));
}

std::unique_ptr<dataworks::TnClientDataSet> Store::Read(const std::string& sql,
                                                         const vcl::VariantArray& values) {
  return WithConnection([&](dataworks::TnConnection& connection) { return connection.Query(sql, values); });
}

void Store::Write(const std::function<void(dataworks::TnWriteTransaction&)>& write) {
  WithConnection([&](dataworks::TnConnection& connection) {
    dataworks::TnWriteTransaction transaction(connection);
    write(transaction);
    transaction.Commit();
  });
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace reportserver::store
