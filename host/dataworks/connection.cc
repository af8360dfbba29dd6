#include "host/dataworks/connection.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>
#include <sstream>
#include <vector>

#include "host/dataworks/client_dataset.h"
#include "host/dataworks/engine_error.h"
#include "host/dataworks/engine_source.h"
#include "host/dataworks/fault_injection.h"
#include "host/dataworks/firebird.h"
#include "host/dataworks/messages.h"
#include "host/dataworks/page_cache.h"
#include "host/dataworks/query_capture.h"
#include "host/dataworks/query_log.h"
#include "host/dataworks/sql_text.h"
#include "host/dataworks/statement_cache.h"
#include "host/dataworks/wire_settings.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/strings.h"

namespace dataworks {

namespace {

Firebird::IProvider* Dispatcher() {
  static Firebird::IProvider* dispatcher = fb::Master()->getDispatcher();
  return dispatcher;
}

// "host:path" and "host/port:path" name a server; anything else (an absolute
// or relative path, a drive letter) is a file for the embedded engine.
bool NamesServer(const std::string& dsn) {
  size_t colon = dsn.find(':');
  if (colon == std::string::npos || colon < 2) return false;
  return dsn[0] != '/' && dsn[0] != '.' && dsn[0] != '\\';
}

// The user and password to log in with; raises `failure` + why when a
// server is named and no user is given.
TnCredentials Login(const std::string& dsn, const TnCredentials& given, const std::string& failure) {
  TnCredentials login =
      given.user.empty() && given.password.empty() ? ReadCredentials("") : given;
  if (login.user.empty()) {
    if (NamesServer(dsn)) {
      throw vcl::Exception(failure +
                           "informe o usuário e a senha do servidor (variáveis ISC_USER e "
                           "ISC_PASSWORD, ou um arquivo de credenciais)");
    }
    login.user = "SYSDBA";
  }
  return login;
}

// A server's refusal of the user name or password, in place of the engine's
// English text.
[[noreturn]] void ThrowAttachError(const Firebird::FbException& error, const std::string& failure) {
  const intptr_t* errors = error.getStatus()->getErrors();
  if (errors && errors[0] == isc_arg_gds && errors[1] == isc_login) {
    throw vcl::Exception(failure + "usuário ou senha não aceitos pelo servidor");
  }
  fb::ThrowEngineError(error, failure);
}

std::vector<unsigned char> AttachParameters(const std::string& dsn, const TnCredentials& login,
                                            bool create) {
  const std::string& user = login.user;
  const std::string& password = login.password;
  fb::Status status;
  Firebird::IXpbBuilder* dpb =
      fb::Util()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0);
  std::vector<unsigned char> bytes;
  try {
    dpb->insertString(&status, isc_dpb_user_name, user.c_str());
    if (!password.empty()) dpb->insertString(&status, isc_dpb_password, password.c_str());
    dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
    // A file is opened in this process only: never through a server on
    // this machine. A server connection takes the wire settings.
    const std::string config = NamesServer(dsn) ? WireConfig() : "Providers=Engine12";
    if (!config.empty()) dpb->insertString(&status, isc_dpb_config, config.c_str());
    if (const unsigned pages = PageCacheBuffers()) dpb->insertInt(&status, isc_dpb_num_buffers, pages);
    if (create) {
      dpb->insertString(&status, isc_dpb_set_db_charset, "UTF8");
      dpb->insertInt(&status, isc_dpb_sql_dialect, 3);
      dpb->insertInt(&status, isc_dpb_page_size, 16384);
      // New databases hold sample or test data: no flush to disk per commit.
      dpb->insertInt(&status, isc_dpb_force_write, 0);
    }
    const unsigned char* buffer = dpb->getBuffer(&status);
    bytes.assign(buffer, buffer + dpb->getBufferLength(&status));
  } catch (...) {
    dpb->dispose();
    throw;
  }
  dpb->dispose();
  return bytes;
}

TnConnection* g_default_connection = nullptr;

}  // namespace

struct TnConnection::Impl {
  std::string dsn;
  std::shared_ptr<fb::Attachment> attachment;  // null on a replay
  std::shared_ptr<fb::StatementCache> statements;  // the queries' prepared statements
  std::unique_ptr<TnQuerySource> queries;
  TnCancellation* cancellation = nullptr;  // not owned; may be null
  TnWaitLimits limits;
};

TnConnection::TnConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TnConnection::~TnConnection() {
  if (g_default_connection == this) g_default_connection = nullptr;
  if (impl_->cancellation) impl_->cancellation->Unwatch();
}

namespace {

// An attach running on a thread of its own, so that its caller can stop
// waiting: the embedded engine waits on the lock table without a limit.
// The thread owns what it attached until the caller takes it; one the
// caller gave up on is detached by the thread as soon as it has it.
struct PendingAttach {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  bool abandoned = false;
  Firebird::IAttachment* attachment = nullptr;
  std::exception_ptr error;
};

// Attaches given up on and not yet ended.
std::atomic<int> g_abandoned_attaches{0};

void RunAttach(const std::shared_ptr<PendingAttach>& pending, const std::string& dsn,
               std::vector<unsigned char> dpb, bool create) {
  Firebird::IAttachment* attachment = nullptr;
  std::exception_ptr error;
  try {
    fb::Status status;
    attachment = create ? Dispatcher()->createDatabase(&status, dsn.c_str(),
                                                       static_cast<unsigned>(dpb.size()), dpb.data())
                        : Dispatcher()->attachDatabase(&status, dsn.c_str(),
                                                       static_cast<unsigned>(dpb.size()), dpb.data());
  } catch (...) {
    error = std::current_exception();
  }
  std::lock_guard lock(pending->mutex);
  if (pending->abandoned) {
    if (attachment) fb::Attachment late(attachment);  // detached on leaving
    --g_abandoned_attaches;
    return;
  }
  pending->done = true;
  pending->attachment = attachment;
  pending->error = error;
  pending->ended.notify_all();
}

// The attachment, or the engine's error, within `seconds`.
Firebird::IAttachment* AttachWithin(int seconds, const std::string& dsn, std::vector<unsigned char> dpb,
                                    bool create, const std::string& failure) {
  auto pending = std::make_shared<PendingAttach>();
  std::thread(RunAttach, pending, dsn, std::move(dpb), create).detach();
  std::unique_lock lock(pending->mutex);
  if (!pending->ended.wait_for(lock, std::chrono::seconds(seconds), [&] { return pending->done; })) {
    pending->abandoned = true;
    ++g_abandoned_attaches;
    throw TnWaitExpired(failure + "o banco de dados não respondeu em " + std::to_string(seconds) +
                            " s (outro programa pode estar com ele travado)",
                        seconds);
  }
  if (pending->error) std::rethrow_exception(pending->error);
  return pending->attachment;
}

// Attaches to (or creates) the database of `impl->dsn`.
void Attach(TnConnection::Impl& impl, const TnCredentials& credentials, bool create) {
  const std::string failure = std::string("Não foi possível ") +
                              (create ? "criar" : "abrir") + " o banco de dados '" + impl.dsn + "': ";
  const TnCredentials login = Login(impl.dsn, credentials, failure);
  try {
    std::vector<unsigned char> dpb = AttachParameters(impl.dsn, login, create);
    fb::Master();  // the engine's configuration is read on this thread, its errors raised here
    Firebird::IAttachment* attachment =
        AttachWithin(impl.limits.attach_seconds, impl.dsn, std::move(dpb), create, failure);
    impl.attachment = std::make_shared<fb::Attachment>(attachment);
    if (impl.cancellation) impl.cancellation->Watch(attachment);
  } catch (const Firebird::FbException& error) {
    ThrowAttachError(error, failure);
  }
}

// The query path around `source`: recording innermost, so that a recording
// holds what the source answered and never a simulated fault; the capture
// outermost, so that it lists every query the report asked for.
std::unique_ptr<TnQuerySource> Compose(std::unique_ptr<TnQuerySource> source,
                                       const TnQueryLayers& layers) {
  if (!layers.record_directory.empty()) {
    source = std::make_unique<TnRecordingSource>(std::move(source), layers.record_directory);
  }
  source = std::make_unique<TnFaultInjectingSource>(std::move(source));
  if (!layers.capture_file.empty()) {
    source = std::make_unique<TnCapturingSource>(std::move(source), layers.capture_file);
  }
  return source;
}

std::unique_ptr<TnQuerySource> EngineSource(TnConnection::Impl& impl) {
  impl.statements = std::make_shared<fb::StatementCache>();
  return std::make_unique<TnEngineSource>(impl.attachment, impl.statements);
}

}  // namespace

std::unique_ptr<TnConnection> TnConnection::Open(const std::string& dsn,
                                                 const TnCredentials& credentials,
                                                 const TnQueryLayers& layers,
                                                 TnCancellation* cancellation,
                                                 const TnWaitLimits& limits) {
  auto impl = std::make_unique<Impl>();
  impl->dsn = dsn;
  impl->cancellation = cancellation;
  impl->limits = limits;
  Attach(*impl, credentials, false);
  impl->queries = Compose(EngineSource(*impl), layers);
  return std::unique_ptr<TnConnection>(new TnConnection(std::move(impl)));
}

std::unique_ptr<TnConnection> TnConnection::Create(const std::string& dsn,
                                                   const TnCredentials& credentials,
                                                   const TnWaitLimits& limits) {
  auto impl = std::make_unique<Impl>();
  impl->dsn = dsn;
  impl->limits = limits;
  Attach(*impl, credentials, true);
  impl->queries = Compose(EngineSource(*impl), {});
  return std::unique_ptr<TnConnection>(new TnConnection(std::move(impl)));
}

const std::string& TnConnection::Dsn() const { return impl_->dsn; }

std::unique_ptr<TnConnection> TnConnection::Replay(const std::string& directory,
                                                   const TnQueryLayers& layers) {
  auto impl = std::make_unique<Impl>();
  impl->dsn = directory;
  impl->queries = Compose(std::make_unique<TnQueryReplay>(directory), layers);
  return std::unique_ptr<TnConnection>(new TnConnection(std::move(impl)));
}

std::unique_ptr<TnClientDataSet> TnConnection::Query(const std::string& sql,
                                                     const vcl::VariantArray& values) {
  // The engine forgets a cancel that finds nothing running: a cancelled run
  // starts no query, and one cancelled as it started keeps no result.
  TnCancellation* cancellation = impl_->cancellation;
  if (cancellation) cancellation->ThrowIfCancelled();
  std::unique_ptr<TnClientDataSet> rows = impl_->queries->Run(sql, values);
  if (cancellation) cancellation->ThrowIfCancelled();
  return rows;
}

namespace {

bool IsSelect(unsigned type) {
  return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
}

}  // namespace

// ---- Write transactions ----

struct TnWriteTransaction::Impl {
  std::shared_ptr<fb::Attachment> attachment;
  int lock_seconds = 10;
  std::shared_ptr<fb::StatementCache> statements;
  std::shared_ptr<fb::Transaction> transaction;
};

struct TnWriteTransaction::Statement::Impl {
  std::shared_ptr<fb::Attachment> attachment;
  std::shared_ptr<fb::StatementCache> statements;
  std::shared_ptr<fb::Transaction> transaction;
  std::unique_ptr<fb::Statement> statement;
  std::unique_ptr<fb::InputMessage> input;
  fb::Ref<Firebird::IMessageMetadata> output;
  std::vector<unsigned char> output_buffer;
  unsigned type = 0;

  Impl(const TnWriteTransaction::Impl& owner, const ParsedSql& parsed)
      : attachment(owner.attachment), statements(owner.statements), transaction(owner.transaction) {
    RequireActive();
    statement = std::make_unique<fb::Statement>(attachment, *transaction, parsed.text);
    input = std::make_unique<fb::InputMessage>(statement->get(), parsed.slots, parsed.distinct);
    fb::Status status;
    type = (*statement)->getType(&status);
    output.reset((*statement)->getOutputMetadata(&status));
    output_buffer.assign(output->getMessageLength(&status), 0);
  }

  void RequireActive() const {
    if (!transaction->Active()) throw vcl::Exception("A transação de escrita já foi encerrada");
  }

  void Run(const vcl::VariantArray& values) {
    RequireActive();
    input->Bind(*attachment, *transaction, values);
    // The queries' statements may name what a schema statement drops or
    // alters: they are freed first, and prepared again when next run.
    if (type == isc_info_sql_stmt_ddl) statements->Clear();
    fb::Status status;
    if (IsSelect(type)) {
      Firebird::IResultSet* cursor = (*statement)->openCursor(
          &status, transaction->get(), input->Metadata(), input->Buffer(), output.get(), 0);
      try {
        cursor->close(&status);
      } catch (...) {
        cursor->release();
        throw;
      }
      return;
    }
    (*statement)->execute(&status, transaction->get(), input->Metadata(), input->Buffer(),
                          output.get(), output_buffer.data());
    // As an interactive SQL tool does, schema changes are committed at once,
    // so that the statements after them see the new objects.
    if (type == isc_info_sql_stmt_ddl) transaction->CommitRetaining();
  }
};

TnWriteTransaction::TnWriteTransaction(TnConnection& connection) : impl_(std::make_unique<Impl>()) {
  impl_->attachment = connection.impl().attachment;
  impl_->statements = connection.impl().statements;
  impl_->lock_seconds = connection.impl().limits.lock_seconds;
  if (!impl_->attachment) {
    throw vcl::Exception("A conexão '" + connection.Dsn() +
                         "' responde de gravações e não escreve no banco de dados");
  }
  fb::Guarded([&] {
    impl_->transaction = std::make_shared<fb::Transaction>(
        impl_->attachment, fb::Transaction::Mode::kReadWrite, impl_->lock_seconds);
  });
}

TnWriteTransaction::~TnWriteTransaction() {
  // Statements may outlive this object; they find the transaction ended.
  if (impl_->transaction) impl_->transaction->Rollback();
}

void TnWriteTransaction::Execute(const std::string& sql, const vcl::VariantArray& values) {
  // Procedure and trigger bodies keep their :variables.
  ParsedSql parsed = values.empty() && IsProceduralOrSchema(sql) ? ParsedSql{sql, {}, 0}
                                                                 : ParseParameters(sql);
  fb::Guarded([&] {
    Statement::Impl statement(*impl_, parsed);
    statement.Run(values);
  });
}

TnWriteTransaction::Statement TnWriteTransaction::Prepare(const std::string& sql) {
  ParsedSql parsed = ParseParameters(sql);
  return fb::Guarded([&] { return Statement(std::make_unique<Statement::Impl>(*impl_, parsed)); });
}

void TnWriteTransaction::CommitRetaining() {
  fb::Guarded([&] {
    if (!impl_->transaction->Active()) throw vcl::Exception("A transação de escrita já foi encerrada");
    impl_->transaction->CommitRetaining();
  });
}

void TnWriteTransaction::Commit() {
  fb::Guarded([&] {
    if (!impl_->transaction->Active()) throw vcl::Exception("A transação de escrita já foi encerrada");
    impl_->transaction->Commit();
  });
  if (fault_detail::commit_countdown > 0) fault_detail::OnCommit();
}

TnWriteTransaction::Statement::Statement(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TnWriteTransaction::Statement::~Statement() = default;
TnWriteTransaction::Statement::Statement(Statement&&) noexcept = default;

void TnWriteTransaction::Statement::Execute(const vcl::VariantArray& values) {
  fb::Guarded([&] { impl_->Run(values); });
}

void ExitNowIfAttachPending(int code) {
  if (g_abandoned_attaches.load() == 0) return;
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(code);
}

// ---- Default connection ----

void SetDefaultConnection(TnConnection* connection) { g_default_connection = connection; }
TnConnection* DefaultConnection() { return g_default_connection; }

// ---- Scripts ----

namespace {

std::vector<std::string> LeadingWords(const std::string& statement, size_t count) {
  std::istringstream in(vcl::UpperAscii(statement));
  std::vector<std::string> words;
  std::string word;
  while (words.size() < count && in >> word) words.push_back(word);
  return words;
}

enum class ScriptCommand { kStatement, kIgnore, kCommit };

// Commands of interactive SQL tools that scripts carry and the engine does
// not know.
ScriptCommand ClassifyScriptStatement(const std::string& statement) {
  static const std::set<std::string> kToolSettings = {
      "SQL", "NAMES", "AUTODDL", "ECHO", "BAIL", "LIST", "WARNINGS", "HEADING",
      "STATS", "COUNT", "PLAN", "PLANONLY", "TIME", "BLOB", "BLOBDISPLAY", "WIDTH", "ROWCOUNT"};
  std::vector<std::string> words = LeadingWords(statement, 2);
  if (words.empty()) return ScriptCommand::kIgnore;
  if (words[0] == "COMMIT") return ScriptCommand::kCommit;
  if (words[0] == "SET" && words.size() > 1 && kToolSettings.count(words[1])) {
    return ScriptCommand::kIgnore;
  }
  if (words[0] == "CONNECT" || (words[0] == "CREATE" && words.size() > 1 &&
                                (words[1] == "DATABASE" || words[1] == "SCHEMA"))) {
    throw vcl::Exception("Instrução não suportada em script: " + statement.substr(0, 80));
  }
  return ScriptCommand::kStatement;
}

}  // namespace

void ExecuteScript(TnConnection& connection, const std::string& script) {
  TnWriteTransaction transaction(connection);
  for (const std::string& statement : SplitScript(script)) {
    switch (ClassifyScriptStatement(statement)) {
      case ScriptCommand::kIgnore: break;
      case ScriptCommand::kCommit: transaction.CommitRetaining(); break;
      case ScriptCommand::kStatement:
        try {
          transaction.Execute(statement);
        } catch (const vcl::Exception& error) {
          const size_t kShown = 200;
          throw vcl::Exception(error.Message() + "\nna instrução: " +
                               statement.substr(0, kShown) +
                               (statement.size() > kShown ? " ..." : ""));
        }
        break;
    }
  }
  transaction.Commit();
}

}  // namespace dataworks
