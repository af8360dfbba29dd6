// A request to stop a run, made from another thread (the host's signal
// thread) at any moment: before the connection attaches, while a query runs,
// between queries, after the connection has detached. Cancel() marks the run
// cancelled and asks the engine to stop what the attached connection is
// doing; the query then raises, and so does any attach or query started after
// (the connection checks, since the engine forgets a cancel that finds no
// query running).
// The engine's own state is left whole: the run unwinds and detaches as after
// any other error, so nothing is left for the engine to recover.
#pragma once

#include <atomic>
#include <mutex>

namespace Firebird {
class IAttachment;
}  // namespace Firebird

namespace dataworks {

// What a cancelled run raises (vcl::Exception).
inline constexpr const char* kRunCancelled = "relatório cancelado";

class TnCancellation {
 public:
  TnCancellation() = default;
  TnCancellation(const TnCancellation&) = delete;
  TnCancellation& operator=(const TnCancellation&) = delete;

  // Thread-safe; any number of times, at any moment.
  void Cancel();
  bool Cancelled() const { return cancelled_.load(std::memory_order_acquire); }
  // Raises vcl::Exception(kRunCancelled) once Cancel() was called.
  void ThrowIfCancelled() const;

  // The connection's side. Watch: from now on Cancel() stops what
  // `attachment` runs; raises kRunCancelled (watching nothing) when the run
  // is already cancelled. Unwatch: before the attachment is detached, so that
  // no cancel reaches it while or after it goes.
  void Watch(Firebird::IAttachment* attachment);
  void Unwatch();

 private:
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;  // guards attachment_ against detach while cancelling
  Firebird::IAttachment* attachment_ = nullptr;
};

}  // namespace dataworks
