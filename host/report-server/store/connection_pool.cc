/*
 * Lends out a bounded number of store connections. Borrow hands out a free connection, opens a new
 * one while open_ is below the size, or waits on freed_ until a deadline. A Lease gives its
 * connection back from its destructor through GiveBack, which either returns it to free_ or closes
 * it and frees its place. open_, in_use_ and the wait counters change only under mutex_, and
 * Figures reads them there.
 */
#include "host/report-server/store/connection_pool.h"

#include <chrono>

namespace reportserver::store {

void ThrowStoreDidNotAnswer(const dataworks::TnWaitExpired& expired, const std::string& what) {
  // The engine's timeout is rethrown with a Portuguese message, keeping its seconds.
  throw dataworks::TnWaitExpired("o armazenamento do portal não respondeu em " +
                                     std::to_string(expired.Seconds()) + " s " + what +
                                     " (outro programa pode estar com ele travado)",
                                 expired.Seconds());
}

ConnectionPool::ConnectionPool(std::string dsn, dataworks::TnCredentials credentials, PoolLimits limits)
    : dsn_(std::move(dsn)), credentials_(std::move(credentials)), limits_(limits) {}

ConnectionPool::Lease::Lease(ConnectionPool& pool, std::unique_ptr<dataworks::TnConnection> connection)
    : pool_(pool), connection_(std::move(connection)) {}

ConnectionPool::Lease::~Lease() { pool_.GiveBack(std::move(connection_), dropped_); }

std::unique_ptr<dataworks::TnConnection> ConnectionPool::Connect() const {
  try {
    return dataworks::TnConnection::Open(dsn_, credentials_, {}, nullptr, limits_.engine);
  } catch (const dataworks::TnWaitExpired& expired) {
    ThrowStoreDidNotAnswer(expired, "ao abrir '" + dsn_ + "'");
  }
}

void ConnectionPool::Adopt(std::unique_ptr<dataworks::TnConnection> connection) {
  hosting::MutexLock lock(&mutex_);
  // An adopted connection counts in open_ just like one Borrow opened.
  ++open_;
  free_.push_back(std::move(connection));
  freed_.Signal();
}

// For example, with size 2, two open and none free, there is no room.
bool ConnectionPool::HasRoom() const { return !free_.empty() || open_ < limits_.size; }

ConnectionPool::Lease ConnectionPool::Borrow() {
  hosting::MutexLock lock(&mutex_);
  if (!HasRoom()) {
    ++waits_;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(limits_.wait_seconds);
    // Room is rechecked after each wake, since a signal reserves nothing. WaitUntil returning
    // false ends the loop at the deadline.
    while (!HasRoom() && freed_.WaitUntil(mutex_, deadline)) {
    }
    const bool freed = HasRoom();
    // The time is added whether or not the wait succeeded.
    waited_seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!freed) {
      ++waits_expired_;
      throw dataworks::TnWaitExpired("o armazenamento do portal está ocupado: nenhuma das " +
                                         std::to_string(limits_.size) + " conexões ficou livre em " +
                                         std::to_string(limits_.wait_seconds) + " s",
                                     limits_.wait_seconds);
    }
  }
  ++in_use_;
  if (!free_.empty()) {
    auto connection = std::move(free_.back());
    free_.pop_back();
    return Lease(*this, std::move(connection));
  }
  ++open_;  // the place is taken while the new connection opens
  // Unlocked so that other borrowers and returns are not held up while Connect waits on the
  // engine.
  lock.Unlock();
  try {
    return Lease(*this, Connect());
  } catch (...) {
    // The place is given back, and the caller told why no connection came.
    hosting::MutexLock relock(&mutex_);
    --open_;
    // in_use_ is undone too, and a waiter is signalled so it can take the freed place.
    --in_use_;
    freed_.Signal();
    throw;
  }
}

void ConnectionPool::GiveBack(std::unique_ptr<dataworks::TnConnection> connection, bool dropped) {
  if (!connection) return;  // a lease moved from
  if (dropped) connection.reset();  // closed outside the lock: it may wait on the engine
  hosting::MutexLock lock(&mutex_);
  --in_use_;
  if (dropped) {
    --open_;
  } else {
    free_.push_back(std::move(connection));
  }
  // Each return wakes one waiter, whether it freed a connection or a place.
  freed_.Signal();
}

PoolFigures ConnectionPool::Figures() const {
  hosting::MutexLock lock(&mutex_);
  return {limits_.size, open_, in_use_, waits_, waits_expired_, waited_seconds_};
}

}  // namespace reportserver::store
