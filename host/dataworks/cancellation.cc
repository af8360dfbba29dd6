#include "host/dataworks/cancellation.h"

#include "host/dataworks/firebird.h"
#include "host/vcl/exceptions.h"

namespace dataworks {

void TnCancellation::Cancel() {
  cancelled_.store(true, std::memory_order_release);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!attachment_) return;
  // The engine raises "operation cancelled" in the query running now.
  fb::QuietStatus status;
  attachment_->cancelOperation(&status, fb_cancel_raise);
}

void TnCancellation::ThrowIfCancelled() const {
  if (Cancelled()) throw vcl::Exception(kRunCancelled);
}

void TnCancellation::Watch(Firebird::IAttachment* attachment) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    attachment_ = attachment;
  }
  // Checked after the attachment is listed: a Cancel() before this point is
  // seen here, one after it reaches the engine.
  if (Cancelled()) {
    Unwatch();
    ThrowIfCancelled();
  }
}

void TnCancellation::Unwatch() {
  std::lock_guard<std::mutex> lock(mutex_);
  attachment_ = nullptr;
}

}  // namespace dataworks
