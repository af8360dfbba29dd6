/*
 * Runs the lookup lists' SQL as subqueries aliased L, with a search or a code count on top and a
 * condition built from the caller's offices and the form's office. Connections come from a pool
 * capped at max_connections_. Acquire reuses an idle connection or opens a new one within the cap,
 * waiting up to kWaitForConnection. The Lease around each query hands the connection back through
 * Release, or drops it when the query did not finish. open_ counts the connections that exist,
 * idle or leased, and both it and idle_ change only under mutex_.
 */
#include "host/report-server/forms/lookups.h"

#include <chrono>

#include "host/dataworks/client_dataset.h"
#include "host/dataworks/sql.h"
#include "host/vcl/convert.h"

namespace reportserver {

namespace {

// How long a request waits for a free connection before giving up.
constexpr auto kWaitForConnection = std::chrono::seconds(5);

// " and ..." limiting the records to the caller's offices and the form's
// office; office codes are turned into numbers here, never copied as text.
std::string OfficeCondition(const LookupList& list, const OfficeScope& scope,
                            const std::string& office) {
  std::string condition;
  int code = 0;
  // The form's office narrows only lists that follow it, and only when it is an integer; an empty
  // or bad office adds nothing.
  if (list.follows_office && vcl::TryStrToInt(office, code)) {
    condition += " and L.ESCRIT = " + std::to_string(code);
  }
  bool all = false;
  std::string codes;
  // "*" lifts the scope; entries that are not integers are skipped, and the rest are rewritten as
  // numbers. For scope {"1", "x", "3"} and office "2" on imoveis: " and L.ESCRIT = 2 and (L.ESCRIT
  // is null or L.ESCRIT in (1, 3))". With no usable code, only agency-wide records remain.
  for (const std::string& entry : scope) {
    if (entry == "*") all = true;
    if (vcl::TryStrToInt(entry, code)) codes += (codes.empty() ? "" : ", ") + std::to_string(code);
  }
  if (!all) {
    condition += codes.empty() ? " and L.ESCRIT is null"
                               : " and (L.ESCRIT is null or L.ESCRIT in (" + codes + "))";
  }
  return condition;
}

}  // namespace

// A connection taken from the source for one query, given back at the end
// unless the query failed (the connection may be what failed).
class LookupSource::Lease {
 public:
  explicit Lease(LookupSource& source) : source_(source), connection_(source.Acquire()) {}
  // On failure the connection is destroyed with the Lease and Release gets null, which frees its
  // slot so that a later Acquire opens a fresh connection.
  ~Lease() { source_.Release(ok_ ? std::move(connection_) : nullptr); }
  dataworks::TnConnection& operator*() { return *connection_; }
  void Succeeded() { ok_ = true; }

 private:
  LookupSource& source_;
  std::unique_ptr<dataworks::TnConnection> connection_;
  bool ok_ = false;
};

// No connection opens here; the first one opens on the first Acquire.
LookupSource::LookupSource(std::string dsn, dataworks::TnCredentials credentials,
                           size_t max_connections)
    : dsn_(std::move(dsn)), credentials_(std::move(credentials)), max_connections_(max_connections) {}

LookupSource::~LookupSource() = default;

std::unique_ptr<dataworks::TnConnection> LookupSource::Acquire() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool got = freed_.wait_for(lock, kWaitForConnection, [this] {
      return !idle_.empty() || open_ < max_connections_;
    });
    // No slot was taken, so nothing is given back on this path.
    if (!got) throw LookupBusy("muitas consultas às listas ao mesmo tempo; tente de novo");
    if (!idle_.empty()) {
      auto connection = std::move(idle_.back());
      idle_.pop_back();
      return connection;
    }
    // The slot is reserved under the lock, but the connection opens outside it, so a slow open
    // does not hold up other requests.
    ++open_;
  }
  try {
    return dataworks::TnConnection::Open(dsn_, credentials_);
  } catch (...) {
    // Gives the reserved slot back and wakes a waiter when the open fails.
    Release(nullptr);
    throw;
  }
}

void LookupSource::Release(std::unique_ptr<dataworks::TnConnection> connection) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (connection) {
      idle_.push_back(std::move(connection));
    } else {
      --open_;
    }
  }
  freed_.notify_one();
}

std::vector<LookupEntry> LookupSource::Search(const LookupList& list, const std::string& text,
                                              const OfficeScope& scope,
                                              const std::string& office) {
  // The typed text goes as a parameter, cast once so that any length up to
  // the limit compares.
  const std::string q = "cast(:q as varchar(" + std::to_string(kMaxText) + ") character set utf8)";
  const std::string code = "cast(L.CODIGO as varchar(20))";
  // The exact-code match sorts first. containing on NOME under unicode_ci_ai ignores case and
  // accents, and the code is compared as text, so "12" finds 12, 120 and 312.
  const std::string sql =
      std::string("select first ") + std::to_string(kMaxEntries) + " L.CODIGO, L.NOME from (" +
      list.sql + ") L where (" + code + " containing " + q +
      " or cast(L.NOME as varchar(300) character set utf8) collate unicode_ci_ai containing " + q +
      ")" + OfficeCondition(list, scope, office) + " order by case when " + code + " = " + q +
      " then 0 else 1 end, cast(L.NOME as varchar(300) character set utf8) collate unicode_ci_ai, L.CODIGO";
  Lease lease(*this);
  auto rows = (*lease).Query(sql, {vcl::Variant(text)});
  std::vector<LookupEntry> entries;
  for (rows->First(); !rows->Eof(); rows->Next()) {
    entries.push_back({rows->Fields(0).AsString(), rows->Fields(1).AsString()});
  }
  // Marked only after every row is read, so a failure partway through the read discards the
  // connection.
  lease.Succeeded();
  return entries;
}

int LookupSource::CountCodes(const LookupList& list, const std::string& selection,
                             const OfficeScope& scope, const std::string& office) {
  const std::string sql =
      std::string("select count(*) from (") + list.sql + ") L where " +
      dataworks::FilterInterval("L.CODIGO", selection, dataworks::TnpqTypeInclusionExV::tieIncluir,
                                false, 0) +
      OfficeCondition(list, scope, office);
  Lease lease(*this);
  auto rows = (*lease).Query(sql, {});
  rows->First();
  const int count = rows->Fields(0).AsInteger();
  lease.Succeeded();
  return count;
}

}  // namespace reportserver
