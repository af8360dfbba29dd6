#include "host/report-server/store/store.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>

#include "host/dataworks/engine_error.h"
#include "host/report-server/ops/log.h"
#include "host/report-server/store/migrations.h"

namespace reportserver::store {

namespace {

// A Store forgets its own write keys once this old: a retry comes within
// seconds. Keys of processes gone are forgotten by anyone after a day.
constexpr int64_t kWriteKeyLifeMs = 10 * 60 * 1000;
constexpr int64_t kOrphanWriteKeyLifeMs = 24 * 60 * 60 * 1000;
// Every this many writes, a Store forgets its old keys.
constexpr uint64_t kWritesBetweenCleanups = 256;

// Opens the database, or creates it when it cannot be opened. When two
// servers start at once on a new store, one creates it and the other finds
// it made on its second try. A wait that ran out is not a missing store.
std::unique_ptr<dataworks::TnConnection> OpenOrCreate(const std::string& dsn,
                                                      const dataworks::TnCredentials& credentials,
                                                      const dataworks::TnWaitLimits& limits) {
  std::string first_error;
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      return dataworks::TnConnection::Open(dsn, credentials, {}, nullptr, limits);
    } catch (const dataworks::TnWaitExpired& expired) {
      ThrowStoreDidNotAnswer(expired, "ao abrir '" + dsn + "'");
    } catch (const std::exception& e) {
      if (first_error.empty()) first_error = e.what();
    }
    try {
      return dataworks::TnConnection::Create(dsn, credentials, limits);
    } catch (const dataworks::TnWaitExpired& expired) {
      ThrowStoreDidNotAnswer(expired, "ao criar '" + dsn + "'");
    } catch (const std::exception&) {
      // Made by another opener meanwhile, or not makeable: the next open
      // says which, and its error reaches the person (thrown below), as the
      // one line a set-up error prints.
    }
  }
  throw std::runtime_error("armazenamento do portal: " + first_error);
}

std::string RandomPrefix() {
  std::random_device device;
  static const char kDigits[] = "0123456789abcdef";
  std::string prefix;
  for (int i = 0; i < 16; ++i) prefix += kDigits[device() % 16];
  return prefix + "-";
}

// A write refused at once for a row another writer holds is tried this
// many times in all, pausing a little longer each time (about 2 s at most).
constexpr int kConflictAttempts = 40;

void PauseAfterConflict(int attempt) {
  thread_local std::minstd_rand jitter(std::random_device{}());
  const int base_ms = std::min(attempt * 2, 50);
  std::this_thread::sleep_for(std::chrono::milliseconds(base_ms + static_cast<int>(jitter() % 10)));
}

bool ConnectionLost(const std::exception& error) {
  const auto* engine = dynamic_cast<const dataworks::TnEngineError*>(&error);
  return engine && engine->ConnectionLost();
}

// A record lock waited for until the transaction's lock time-out, in the
// store's words; anything else as it came. The engine reports a wait that
// ran out as the conflict it waited on: it is told from a conflict found at
// once by the time it took.
[[noreturn]] void Rethrow(const std::exception& error, int lock_seconds,
                          std::chrono::steady_clock::duration waited) {
  const auto* engine = dynamic_cast<const dataworks::TnEngineError*>(&error);
  const bool ran_out = waited >= std::chrono::milliseconds(lock_seconds * 900);
  if (engine && (engine->Has(dataworks::engine_code::kLockTimeout) || (engine->RecordConflict() && ran_out))) {
    throw dataworks::TnWaitExpired("o armazenamento do portal não respondeu em " +
                                       std::to_string(lock_seconds) +
                                       " s: um registro seguia travado por outra transação",
                                   lock_seconds);
  }
  throw;
}

}  // namespace

Store::Store(std::string dsn, dataworks::TnCredentials credentials, const PoolLimits& limits)
    : dsn_(dsn), pool_(std::move(dsn), std::move(credentials), limits), key_prefix_(RandomPrefix()) {}

template <typename Use, typename Retry>
auto Store::WithConnection(Use use, Retry retry) {
  const int lock_seconds = pool_.Limits().engine.lock_seconds;
  using Clock = std::chrono::steady_clock;
  {
    ConnectionPool::Lease lease = pool_.Borrow();
    const auto start = Clock::now();
    try {
      return use(*lease);
    } catch (const std::exception& e) {
      if (!ConnectionLost(e)) Rethrow(e, lock_seconds, Clock::now() - start);
      lease.Drop();
    }
  }
  ConnectionPool::Lease lease = pool_.Borrow();
  const auto start = Clock::now();
  try {
    if (retry(*lease)) return use(*lease);
    return decltype(use(*lease))();
  } catch (const std::exception& e) {
    if (ConnectionLost(e)) lease.Drop();
    Rethrow(e, lock_seconds, Clock::now() - start);
  }
}

std::unique_ptr<Store> Store::Open(const std::string& dsn, const dataworks::TnCredentials& credentials,
                                   const PoolLimits& limits) {
  auto connection = OpenOrCreate(dsn, credentials, limits.engine);
  try {
    ApplyMigrations(*connection);
  } catch (const std::exception& e) {
    throw std::runtime_error("armazenamento do portal '" + dsn + "': " + e.what());
  }
  std::unique_ptr<Store> store(new Store(dsn, credentials, limits));
  store->pool_.Adopt(std::move(connection));
  return store;
}

std::unique_ptr<dataworks::TnClientDataSet> Store::Read(const std::string& sql,
                                                         const vcl::VariantArray& values) {
  return WithConnection([&](dataworks::TnConnection& connection) { return connection.Query(sql, values); },
                        [](dataworks::TnConnection&) { return true; });
}

void Store::Write(const std::function<void(dataworks::TnWriteTransaction&)>& write) {
  const uint64_t number = ++writes_;
  const std::string key = key_prefix_ + std::to_string(number);
  auto apply = [&](dataworks::TnConnection& connection) {
    dataworks::TnWriteTransaction transaction(connection);
    transaction.Execute("INSERT INTO STORE_WRITES (WRITE_KEY, AT_MS) VALUES (:pKey, :pAt)", {key, NowMs()});
    write(transaction);
    transaction.Commit();
  };
  // A commit whose answer was lost may have gone through: its key says so.
  auto not_yet_applied = [&](dataworks::TnConnection& connection) {
    auto rows = connection.Query("SELECT COUNT(*) AS N FROM STORE_WRITES WHERE WRITE_KEY = :pKey", {key});
    return rows->Fields(0).AsInteger() == 0;
  };
  for (int attempt = 1;; ++attempt) {
    try {
      WithConnection(apply, not_yet_applied);
      break;
    } catch (const dataworks::TnEngineError& e) {
      // Two writers met on one row (two of the pool's connections, or two
      // instances) and the engine refused this one at once. Its transaction
      // was rolled back whole, so it is run again after a short pause.
      if (!e.RecordConflict() || attempt == kConflictAttempts) throw;
      PauseAfterConflict(attempt);
    }
  }
  if (number % kWritesBetweenCleanups == 0 || forget_again_) ForgetOldWriteKeys();
}

// Each Store forgets its own keys, so that instances seldom wait on each
// other's clean-up, and day-old ones of processes gone. A clean-up that
// fails (the write before it went through) is tried again after the next
// write: the rows it leaves are harmless meanwhile.
void Store::ForgetOldWriteKeys() {
  try {
    WithConnection(
        [&](dataworks::TnConnection& connection) {
          dataworks::TnWriteTransaction transaction(connection);
          const int64_t now = NowMs();
          transaction.Execute(
              "DELETE FROM STORE_WRITES WHERE AT_MS < :pBefore"
              " AND (WRITE_KEY STARTING WITH :pPrefix OR AT_MS < :pOrphanedBefore)",
              {now - kWriteKeyLifeMs, key_prefix_, now - kOrphanWriteKeyLifeMs});
          transaction.Commit();
        },
        [](dataworks::TnConnection&) { return true; });
    forget_again_ = false;
  } catch (const std::exception& e) {
    // Tried again after the next write; the rows left are harmless.
    LogEvent("store-keys-not-forgotten", {{"error", e.what()}});
    forget_again_ = true;
  }
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool TakenByAnother(const std::exception& error) {
  if (dynamic_cast<const dataworks::TnWaitExpired*>(&error)) return true;
  const auto* engine = dynamic_cast<const dataworks::TnEngineError*>(&error);
  return engine && (engine->Has(dataworks::engine_code::kUniqueKeyViolation) ||
                    engine->Has(dataworks::engine_code::kNoDuplicate) || engine->RecordConflict());
}

}  // namespace reportserver::store
