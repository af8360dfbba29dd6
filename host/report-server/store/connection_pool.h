// The store's connections: at most `size` open at once, each lent to one
// caller at a time. A caller finding none free waits for one at most
// `wait_seconds`, then fails with a message saying so; a connection found
// lost is dropped rather than lent again. Safe to use from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/dataworks/connection.h"
#include "host/dataworks/credentials.h"
#include "host/hosting/mutex.h"

namespace reportserver::store {

struct PoolLimits {
  int size = 4;
  int wait_seconds = 10;
  dataworks::TnWaitLimits engine;  // attaching, and a write's record-lock wait
};

// What the pool holds, for the metrics.
struct PoolFigures {
  int size = 0;      // the bound
  int open = 0;      // connections made and not dropped
  int in_use = 0;    // lent out now
  uint64_t waits = 0;          // borrowers that found none free and waited
  uint64_t waits_expired = 0;  // of them, those that gave up
  double waited_seconds = 0;   // all their waits together
};

class ConnectionPool {
 public:
  ConnectionPool(std::string dsn, dataworks::TnCredentials credentials, PoolLimits limits);

  // A connection lent until this object goes; Drop() when it was found
  // lost, so that it is closed instead of lent again.
  class Lease {
   public:
    Lease(ConnectionPool& pool, std::unique_ptr<dataworks::TnConnection> connection);
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    dataworks::TnConnection& operator*() { return *connection_; }
    void Drop() { dropped_ = true; }

   private:
    ConnectionPool& pool_;
    std::unique_ptr<dataworks::TnConnection> connection_;
    bool dropped_ = false;
  };

  // A free connection, a new one when fewer than `size` are open, or the
  // first one freed within `wait_seconds`. Raises dataworks::TnWaitExpired
  // "o armazenamento do portal está ocupado: ..." past the wait, and the
  // store's message when a new connection cannot be opened (its attach
  // bounded by `limits.engine.attach_seconds`).
  Lease Borrow() EXCLUDES(mutex_);
  // Puts a connection made elsewhere (the one that applied the migrations)
  // among the free ones.
  void Adopt(std::unique_ptr<dataworks::TnConnection> connection) EXCLUDES(mutex_);

  PoolFigures Figures() const EXCLUDES(mutex_);
  const PoolLimits& Limits() const { return limits_; }

  // Opens a new connection to the store, bounded as above.
  std::unique_ptr<dataworks::TnConnection> Connect() const;

 private:
  void GiveBack(std::unique_ptr<dataworks::TnConnection> connection, bool dropped) EXCLUDES(mutex_);
  // A free connection, or room to open one.
  bool HasRoom() const REQUIRES(mutex_);

  const std::string dsn_;
  const dataworks::TnCredentials credentials_;
  const PoolLimits limits_;
  mutable hosting::Mutex mutex_;
  hosting::CondVar freed_;
  std::vector<std::unique_ptr<dataworks::TnConnection>> free_ GUARDED_BY(mutex_);
  int open_ GUARDED_BY(mutex_) = 0;
  int in_use_ GUARDED_BY(mutex_) = 0;
  uint64_t waits_ GUARDED_BY(mutex_) = 0;
  uint64_t waits_expired_ GUARDED_BY(mutex_) = 0;
  double waited_seconds_ GUARDED_BY(mutex_) = 0;
};

// The store's message for a wait on the engine that ran out.
[[noreturn]] void ThrowStoreDidNotAnswer(const dataworks::TnWaitExpired& expired, const std::string& what);

}  // namespace reportserver::store
