/*
 * Master sets up the shared engine root and starts the lock-folder watch, then loads the client,
 * once per process. Util and every status derive from Master. FormatStatus and ErrorCodes feed
 * ThrowEngineError, which Guarded calls on engine exceptions. The Attachment, Transaction and
 * Statement owners clean up on destruction with QuietStatus so that clean-up never throws. If a
 * graceful detach, rollback or free fails, the interface is released instead.
 */
#include "host/dataworks/firebird.h"

#include <stdlib.h>

#include <vector>

#include "host/dataworks/engine_config.h"
#include "host/dataworks/engine_error.h"
#include "host/dataworks/fbclient_loader.h"
#include "host/dataworks/lock_warden.h"
#include "host/vcl/exceptions.h"

namespace dataworks::fb {

Firebird::IMaster* Master() {
  // A function-local static runs the set-up once, even across threads, and the folder watch starts
  // before the client library is loaded.
  static Firebird::IMaster* master = [] {
    UseSharedEngineRoot();
    // Mutexes of the lock folder's shared files that a killed process left
    // locked are released (lock_warden.h); /tmp/firebird is the engine's
    // own folder when none is named.
    const char* lock_folder = getenv("FIREBIRD_LOCK");
    WatchLockFolder(lock_folder && *lock_folder ? lock_folder : "/tmp/firebird");
    return LoadClientMaster();
  }();
  return master;
}

Firebird::IUtil* Util() {
  static Firebird::IUtil* util = Master()->getUtilInterface();
  return util;
}

std::string FormatStatus(Firebird::IStatus* status) {
  std::vector<char> buffer(4096);
  unsigned length = Util()->formatStatus(buffer.data(), static_cast<unsigned>(buffer.size()), status);
  // The length is capped at 4095, so the copy stays inside the buffer.
  if (length >= buffer.size()) length = static_cast<unsigned>(buffer.size()) - 1;
  std::string text(buffer.data(), length);
  // Trailing newlines and spaces are trimmed from the engine's message.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

std::vector<int64_t> ErrorCodes(Firebird::IStatus* status) {
  std::vector<int64_t> codes;
  const intptr_t* item = status->getErrors();
  // Items come in tag-value pairs, while isc_arg_cstring takes three slots (tag, length, pointer).
  // Only isc_arg_gds values are kept: {gds A, cstring n s, gds B, end} yields {A, B}.
  while (item && *item != isc_arg_end) {
    if (item[0] == isc_arg_gds) codes.push_back(static_cast<int64_t>(item[1]));
    item += item[0] == isc_arg_cstring ? 3 : 2;
  }
  return codes;
}

void ThrowEngineError(const Firebird::FbException& error, const std::string& prefix) {
  throw TnEngineError(prefix + FormatStatus(error.getStatus()), ErrorCodes(error.getStatus()));
}

Attachment::~Attachment() {
  if (!attachment_) return;
  QuietStatus status;
  attachment_->detach(&status);
  // A failed detach still leaves a reference, so it is released.
  if (status.Failed()) attachment_->release();
}

namespace {

std::vector<unsigned char> TransactionParameters(Transaction::Mode mode, int lock_timeout_seconds) {
  if (mode == Transaction::Mode::kReadOnly) {
    // A snapshot that never writes and never waits for locks.
    return {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_nowait};
  }
  // Writers see what others committed and wait for another's record lock
  // at most `lock_timeout_seconds`, then fail with isc_lock_timeout.
  std::vector<unsigned char> tpb = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                    isc_tpb_rec_version, isc_tpb_wait, isc_tpb_lock_timeout, 4};
  // A timeout of zero or less becomes one second. The four bytes after the length byte 4 go low
  // byte first, so 10 seconds gives 10, 0, 0, 0.
  const uint32_t seconds = static_cast<uint32_t>(lock_timeout_seconds > 0 ? lock_timeout_seconds : 1);
  for (int shift = 0; shift < 32; shift += 8) tpb.push_back(static_cast<unsigned char>(seconds >> shift));
  return tpb;
}

}  // namespace

Transaction::Transaction(std::shared_ptr<Attachment> attachment, Mode mode, int lock_timeout_seconds)
    : attachment_(std::move(attachment)) {
  std::vector<unsigned char> tpb = TransactionParameters(mode, lock_timeout_seconds);
  Status status;
  transaction_ = (*attachment_)->startTransaction(&status, static_cast<unsigned>(tpb.size()), tpb.data());
}

Transaction::~Transaction() { Rollback(); }

void Transaction::Commit() {
  Status status;
  transaction_->commit(&status);
  transaction_ = nullptr;  // a committed transaction has released itself
}

void Transaction::CommitRetaining() {
  Status status;
  // The transaction stays open after its work is committed, so transaction_ is kept.
  transaction_->commitRetaining(&status);
}

void Transaction::Rollback() noexcept {
  // Rollback is a no-op after Commit or an earlier Rollback, so the destructor can always call it.
  if (!transaction_) return;
  QuietStatus status;
  transaction_->rollback(&status);
  if (status.Failed()) transaction_->release();
  transaction_ = nullptr;
}

Statement::Statement(std::shared_ptr<Attachment> attachment, Transaction& transaction,
                     const std::string& sql)
    : attachment_(std::move(attachment)) {
  Status status;
  // The statement is prepared in dialect 3 with its metadata fetched up front. A failed prepare
  // throws out of the constructor, so the destructor never runs for it.
  statement_ = (*attachment_)->prepare(&status, transaction.get(), 0, sql.c_str(), SQL_DIALECT_V6,
                                       Firebird::IStatement::PREPARE_PREFETCH_METADATA);
}

Statement::~Statement() {
  if (!statement_) return;
  QuietStatus status;
  statement_->free(&status);
  if (status.Failed()) statement_->release();
}

}  // namespace dataworks::fb
