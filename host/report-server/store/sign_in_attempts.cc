#include "host/report-server/store/sign_in_attempts.h"

#include <chrono>
#include <functional>
#include <random>
#include <stdexcept>

#include "host/vcl/strings.h"
#include <thread>

#include "host/dataworks/engine_error.h"

namespace reportserver::store {

namespace {

constexpr int kLockRows = 64;
// Two writers making the same lock row at once: the second meets the
// first's new row and is tried again, up to this many times.
constexpr int kLockTries = 5;

// FNV-1a: the same row for a name in every process.
int LockRow(const std::string& name) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
  return static_cast<int>(hash % kLockRows);
}

std::string NewId() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static const char kDigits[] = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 32; ++i) id += kDigits[random() % 16];
  return id;
}

// Whether the engine refused a write for a lock row another writer has just
// made. A row another transaction holds is the store's own to wait for and
// try again (Store::Write).
bool Contended(const std::exception& error) {
  const auto* engine = dynamic_cast<const dataworks::TnEngineError*>(&error);
  return engine && (engine->Has(dataworks::engine_code::kUniqueKeyViolation) ||
                    engine->Has(dataworks::engine_code::kNoDuplicate));
}

void PauseBeforeRetry() {
  static thread_local std::mt19937 random{std::random_device{}()};
  std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 20));
}

// Takes the account's and the address's lock rows in `t`; held to its end.
void LockNames(dataworks::TnWriteTransaction& t, const std::string& user, const std::string& address,
               int64_t now_ms) {
  for (const std::string& row : {"u" + std::to_string(LockRow(user)), "a" + std::to_string(LockRow(address))}) {
    t.Execute("UPDATE OR INSERT INTO SIGN_IN_LOCKS (NAME, TOUCHED_MS) VALUES (:pName, :pAt) MATCHING (NAME)",
              {row, now_ms});
  }
}

// Runs `write` in its own transaction, again when it met a lock row made
// meanwhile by another writer.
void WriteContended(Store& store, const std::function<void(dataworks::TnWriteTransaction&)>& write) {
  for (int attempt = 1;; ++attempt) {
    try {
      return store.Write(write);
    } catch (const std::exception& e) {
      if (!Contended(e)) throw;
      if (attempt == kLockTries) {
        throw std::runtime_error("controle de tentativas de entrada ocupado demais: " + std::string(e.what()));
      }
    }
    PauseBeforeRetry();
  }
}

}  // namespace

std::optional<std::string> SignInAttempts::Reserve(const std::string& user, const std::string& address,
                                                   const SignInLimits& limits, int64_t now_ms) {
  const std::string id = NewId();
  const std::string cut_user = vcl::CutUtf8(user, 64);
  const std::string cut_address = vcl::CutUtf8(address, 64);
  WriteContended(store_, [&](dataworks::TnWriteTransaction& t) {
    LockNames(t, cut_user, cut_address, now_ms);
    t.Execute("DELETE FROM SIGN_IN_RESERVATIONS WHERE USER_NAME = :pUser AND AT_MS < :pLive",
              {cut_user, now_ms - kReservationLifeMs});
    // Counted once the lock rows are held: whoever held them before has
    // committed its reservation or its failure row.
    t.Execute(
        "INSERT INTO SIGN_IN_RESERVATIONS (ID, USER_NAME, ADDRESS, AT_MS) "
        "SELECT CAST(:pId AS VARCHAR(32)), CAST(:pUser AS VARCHAR(64)), CAST(:pAddress AS VARCHAR(64)), "
        "CAST(:pNow AS BIGINT) FROM RDB$DATABASE WHERE "
        "(SELECT COUNT(*) FROM AUDIT_TRAIL WHERE USER_NAME = :pUser AND AT_MS >= :pSince "
        "  AND ACTION_NAME = 'sign-in-failed' AND OUTCOME <> :pThrottled) + "
        "(SELECT COUNT(*) FROM SIGN_IN_RESERVATIONS WHERE USER_NAME = :pUser AND AT_MS >= :pLive) < :pUserLimit "
        "AND "
        "(SELECT COUNT(*) FROM AUDIT_TRAIL WHERE ADDRESS = :pAddress AND AT_MS >= :pSince "
        "  AND ACTION_NAME = 'sign-in-failed' AND OUTCOME <> :pThrottled) + "
        "(SELECT COUNT(*) FROM SIGN_IN_RESERVATIONS WHERE ADDRESS = :pAddress AND AT_MS >= :pLive) < :pAddressLimit",
        {id, cut_user, cut_address, now_ms, now_ms - limits.window_ms, std::string(kThrottledOutcome),
         now_ms - kReservationLifeMs, int64_t{limits.account}, int64_t{limits.address}});
  });
  auto rows = store_.Read("SELECT COUNT(*) AS N FROM SIGN_IN_RESERVATIONS WHERE ID = :pId", {id});
  if (rows->Fields(0).AsInteger() == 0) return std::nullopt;
  return id;
}

void SignInAttempts::Fail(const std::string& id, const AuditEntry& failure) {
  // Under the same locks, so that a reserver never counts between the
  // reservation's removal and its failure row.
  WriteContended(store_, [&](dataworks::TnWriteTransaction& t) {
    LockNames(t, vcl::CutUtf8(failure.user, 64), vcl::CutUtf8(failure.address, 64), failure.at_ms);
    InsertAuditRow(t, failure);
    t.Execute("DELETE FROM SIGN_IN_RESERVATIONS WHERE ID = :pId", {id});
  });
}

void SignInAttempts::Release(const std::string& id) {
  WriteContended(store_, [&](dataworks::TnWriteTransaction& t) {
    t.Execute("DELETE FROM SIGN_IN_RESERVATIONS WHERE ID = :pId", {id});
  });
}

}  // namespace reportserver::store
