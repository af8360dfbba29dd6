// A connection to the agency's Firebird database, through Firebird's own C++
// interface. A DSN is either a database file path (opened by the embedded
// engine, no server) or "host[/port]:path" (a Firebird server).
//
// Reads run in read-only transactions; the write side (schema, sample data,
// tests) uses TnWriteTransaction. A connection answers its queries through a
// query path (query_source.h): its source (the engine, or the replay of
// recordings) inside the layers it is opened with, recording innermost, then
// the test faults (fault_injection.h), then the capture.
#pragma once

#include <memory>
#include <string>

#include "host/dataworks/cancellation.h"
#include "host/dataworks/credentials.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/variant.h"

namespace dataworks {

class TnClientDataSet;

// The optional layers of a connection's query path, chosen where the
// connection is made.
// How long the data layer waits on the engine before giving up: attaching
// (the embedded engine has no time-out of its own for it: the attach waits
// on a helper thread) and another transaction's record lock in a write
// transaction. Past either, the wait ends with TnWaitExpired.
struct TnWaitLimits {
  int attach_seconds = 30;
  int lock_seconds = 10;
};

// A wait on the database that ran past its limit; `Seconds()` is the limit.
class TnWaitExpired : public vcl::Exception {
 public:
  TnWaitExpired(const std::string& message, int seconds) : vcl::Exception(message), seconds_(seconds) {}
  int Seconds() const { return seconds_; }

 private:
  int seconds_;
};

struct TnQueryLayers {
  // Test facility: keep every result in this directory (query_log.h).
  std::string record_directory;
  // Benchmarks: append every query's text and values to this file
  // (query_capture.h).
  std::string capture_file;
};

class TnConnection {
 public:
  ~TnConnection();
  TnConnection(const TnConnection&) = delete;
  TnConnection& operator=(const TnConnection&) = delete;

  // Opens an existing database, logging in with `credentials`; when they are
  // empty, with ISC_USER and ISC_PASSWORD (see credentials.h). A server
  // needs a user; a file opened by the embedded engine is opened as SYSDBA
  // when none is given. Raises vcl::Exception
  // "Não foi possível abrir o banco de dados '<dsn>': <why>".
  // `layers` as above; raises vcl::Exception when a layer cannot start (a
  // recording directory that cannot be made, a capture file that cannot be
  // opened). With `cancellation` (not owned, outliving the connection), its
  // Cancel() stops the connection's queries; one made before or during the
  // attach raises kRunCancelled from here, the database detached again.
  // An attach that takes longer than `limits.attach_seconds` raises
  // TnWaitExpired ("... não respondeu em N s"); the attach, once it ends,
  // is undone. Write transactions on the connection take
  // `limits.lock_seconds` as their lock time-out.
  static std::unique_ptr<TnConnection> Open(const std::string& dsn,
                                            const TnCredentials& credentials = {},
                                            const TnQueryLayers& layers = {},
                                            TnCancellation* cancellation = nullptr,
                                            const TnWaitLimits& limits = {});
  // Creates a new database (UTF8 default character set) and opens it.
  static std::unique_ptr<TnConnection> Create(const std::string& dsn,
                                              const TnCredentials& credentials = {},
                                              const TnWaitLimits& limits = {});

  const std::string& Dsn() const;

  // Test facility (query_log.h): a connection that opens no database and
  // answers every query from the recordings in `directory`, refusing any
  // other query. It cannot write (TnWriteTransaction refuses it).
  static std::unique_ptr<TnConnection> Replay(const std::string& directory,
                                              const TnQueryLayers& layers = {});

  // Runs one query in a read-only transaction and fetches every row into a new
  // dataset. Colon-named parameters (:pName) become positional; `values` go
  // to the distinct names in order of first appearance, every occurrence of a
  // name taking that name's value. An engine error raises vcl::Exception with
  // the engine's message. The statement prepared for a text is kept for the
  // next run of that text, with any values (the last 64 texts a connection
  // ran; a statement whose run failed is prepared again). A connection is
  // used by one thread at a time. Once its cancellation (Open) is cancelled,
  // the query running stops with the engine's message and any other raises
  // kRunCancelled.
  std::unique_ptr<TnClientDataSet> Query(const std::string& sql,
                                         const vcl::VariantArray& values);

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  explicit TnConnection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A read-write transaction for the schema, the sample data and tests. Rolled
// back on destruction unless committed. A statement waiting for another
// transaction's record lock longer than the connection's lock time-out
// (TnWaitLimits) raises TnEngineError with engine_code::kLockTimeout.
class TnWriteTransaction {
 public:
  explicit TnWriteTransaction(TnConnection& connection);
  ~TnWriteTransaction();

  // Runs a statement (DDL or DML), parameters as in TnConnection::Query.
  // A schema statement is committed at once (CommitRetaining), as
  // interactive SQL tools do, so that the statements after it see its
  // objects. CREATE/ALTER/RECREATE and EXECUTE BLOCK run without values go
  // as written, keeping the :variables of their bodies.
  void Execute(const std::string& sql, const vcl::VariantArray& values = {});

  // A prepared statement run many times (bulk inserts).
  class Statement {
   public:
    ~Statement();
    Statement(Statement&&) noexcept;
    void Execute(const vcl::VariantArray& values);
    struct Impl;

   private:
    friend class TnWriteTransaction;
    explicit Statement(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
  };
  Statement Prepare(const std::string& sql);

  // Commits and starts a new transaction (for large loads in batches).
  void CommitRetaining();
  void Commit();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Ends the process at once (std::_Exit) with `code` when an attach that
// was given up on (TnWaitExpired) still waits inside the engine: exit()'s
// clean-up of the engine would wait for it. Standard streams are flushed
// first. Returns when there is none.
void ExitNowIfAttachPending(int code);

// The host's default connection, which ExecutarSQL uses. Set by the host;
// not owned.
void SetDefaultConnection(TnConnection* connection);
TnConnection* DefaultConnection();

}  // namespace dataworks

namespace dataworks {

// Runs a script of statements separated by ';' (comments "--" and "/* */"
// skipped; a statement between SET TERM markers keeps its inner ';') in one
// read-write transaction and commits it. COMMIT commits what came before;
// settings of SQL tools (SET SQL DIALECT, SET NAMES ...) are skipped. A
// failing statement raises the engine's message followed by the statement.
// Schema statements are committed as they run (see Execute).
void ExecuteScript(TnConnection& connection, const std::string& script);

}  // namespace dataworks
