// bench-engine: the engine's floor for a report. Runs the queries a report
// ran (as report-host captured them with BENCH_CAPTURE, query_capture.h)
// through Firebird's object interface alone: every row is
// fetched into the statement's own output message and dropped, every blob is
// read to its end, nothing is converted or kept. Parameters go as texts for
// the engine to convert. The engine runs in the data layer's mode (the
// build's engine root) and the connection is opened as the data layer opens
// it (same parameters, same page cache), so the difference to a report run
// is the report's own cost.
//
//   bench-engine --database DSN QUERIES.jsonl
//
// Prints one line: queries=<n> rows=<fetched rows> errors=<failed queries>
// payload=<bytes>, the payload being the values as the engine hands them
// over: texts and blobs at their length (CHAR without its padding), other
// types at their width, nulls as nothing.
#include <firebird/Interface.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/dataworks/credentials.h"
#include "host/dataworks/engine_config.h"
#include "host/dataworks/page_cache.h"
#include "host/dataworks/query_capture.h"
#include "host/dataworks/sql_text.h"
#include "host/dataworks/wire_settings.h"

namespace {

using Firebird::IStatus;

// Set in main, once the engine is pointed at the configuration the data
// layer uses.
Firebird::IMaster* master = nullptr;

struct Value {
  std::optional<std::string> text;  // nullopt is null
  bool is_datetime = false;
};

struct Captured {
  std::string sql;
  std::vector<Value> values;
};

// A day count of the platform (days since 30 December 1899, the fraction
// the time of day) as the engine's timestamp text "YYYY-MM-DD HH:MM:SS.ffff".
std::string DateTimeText(double value) {
  double day = std::floor(value);
  double seconds = std::round((value - day) * 86400.0 * 10000.0) / 10000.0;
  if (seconds >= 86400.0) {
    seconds -= 86400.0;
    day += 1;
  }
  // Civil date from a day number (days since 1970-01-01).
  int64_t z = static_cast<int64_t>(day) - 25569 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2);
  const int total = static_cast<int>(seconds);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02d:%02d:%07.4f", static_cast<long long>(y),
                static_cast<long long>(m), static_cast<long long>(d), total / 3600, total / 60 % 60,
                seconds - total / 60 * 60);
  return text;
}

// A timestamp text cut to what a DATE or TIME parameter takes.
std::string ForParameter(const std::string& text, bool is_datetime, unsigned type) {
  if (!is_datetime) return text;
  if (type == SQL_TYPE_DATE) return text.substr(0, 10);
  if (type == SQL_TYPE_TIME) return text.substr(11);
  return text;
}

Value ValueText(const vcl::Variant& v) {
  return std::visit(
      [](const auto& x) -> Value {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, vcl::Null>) {
          return {};
        } else if constexpr (std::is_same_v<T, int64_t>) {
          return {std::to_string(x)};
        } else if constexpr (std::is_same_v<T, double>) {
          char text[40];
          std::snprintf(text, sizeof text, "%.17g", x);
          return {std::string(text)};
        } else if constexpr (std::is_same_v<T, vcl::DateTimeValue>) {
          return {DateTimeText(x.value), true};
        } else if constexpr (std::is_same_v<T, std::string>) {
          return {x};
        } else {
          return {std::string(x ? "TRUE" : "FALSE")};
        }
      },
      v);
}

// The captured queries with every value as its text.
std::vector<Captured> ReadQueries(const std::string& path) {
  std::vector<Captured> queries;
  for (dataworks::TnCapturedQuery& q : dataworks::ReadCapturedQueries(path)) {
    Captured c{std::move(q.sql), {}};
    for (const vcl::Variant& v : q.values) c.values.push_back(ValueText(v));
    queries.push_back(std::move(c));
  }
  return queries;
}

template <class T>
T Load(const unsigned char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// Everything one query needs; every interface is released on every path.
class Run {
 public:
  Run(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction)
      : attachment_(attachment), transaction_(transaction) {}
  ~Run() {
    if (cursor_) cursor_->release();
    if (statement_) statement_->release();
    if (input_) input_->release();
    if (output_) output_->release();
  }

  // Runs the query; adds its rows and payload.
  void Execute(const Captured& q, long& rows, uint64_t& payload) {
    Firebird::ThrowStatusWrapper status(master->getStatus());
    try {
      const bool as_written = q.values.empty() && dataworks::IsProceduralOrSchema(q.sql);
      dataworks::ParsedSql parsed =
          as_written ? dataworks::ParsedSql{q.sql, {}, 0} : dataworks::ParseParameters(q.sql);
      statement_ = attachment_->prepare(&status, transaction_, 0, parsed.text.c_str(), 3,
                                        Firebird::IStatement::PREPARE_PREFETCH_METADATA);
      std::vector<unsigned char> in_buffer = BindTexts(&status, parsed, q.values);
      output_ = statement_->getOutputMetadata(&status);
      std::vector<unsigned char> row(output_->getMessageLength(&status));
      const unsigned type = statement_->getType(&status);
      if (type != isc_info_sql_stmt_select && type != isc_info_sql_stmt_select_for_upd) {
        statement_->execute(&status, transaction_, input_, in_buffer.data(), output_, row.data());
        if (output_->getCount(&status) > 0) {
          ++rows;
          payload += Payload(&status, row.data());
        }
      } else {
        cursor_ = statement_->openCursor(&status, transaction_, input_, in_buffer.data(), output_, 0);
        while (cursor_->fetchNext(&status, row.data()) == IStatus::RESULT_OK) {
          ++rows;
          payload += Payload(&status, row.data());
        }
        cursor_->close(&status);
        cursor_ = nullptr;
      }
      statement_->free(&status);
      statement_ = nullptr;
    } catch (...) {
      status.dispose();
      throw;
    }
    status.dispose();
  }

 private:
  // The input message with every parameter a UTF8 VARCHAR holding the value's
  // text (or null).
  std::vector<unsigned char> BindTexts(Firebird::ThrowStatusWrapper* status,
                                       const dataworks::ParsedSql& parsed,
                                       const std::vector<Value>& values) {
    Firebird::IMessageMetadata* described = statement_->getInputMetadata(status);
    const unsigned count = static_cast<unsigned>(parsed.slots.size());
    std::vector<std::optional<std::string>> texts(count);
    for (unsigned i = 0; i < count && !values.empty(); ++i) {
      const Value& v = values[parsed.slots[i]];
      if (v.text) texts[i] = ForParameter(*v.text, v.is_datetime, described->getType(status, i) & ~1u);
    }
    Firebird::IMetadataBuilder* builder = described->getBuilder(status);
    described->release();
    auto value = [&](unsigned i) -> const std::optional<std::string>& { return texts[i]; };
    for (unsigned i = 0; i < count; ++i) {
      builder->setType(status, i, SQL_VARYING + 1);
      builder->setSubType(status, i, 0);
      builder->setCharSet(status, i, 4);  // UTF8
      builder->setScale(status, i, 0);
      builder->setLength(status, i, std::max<unsigned>(1, value(i) ? value(i)->size() : 1));
    }
    input_ = builder->getMetadata(status);
    builder->release();
    std::vector<unsigned char> buffer(input_->getMessageLength(status));
    for (unsigned i = 0; i < count; ++i) {
      unsigned char* data = buffer.data() + input_->getOffset(status, i);
      const ISC_SHORT null_flag = value(i) ? 0 : -1;
      std::memcpy(buffer.data() + input_->getNullOffset(status, i), &null_flag, sizeof null_flag);
      if (!value(i)) continue;
      const ISC_USHORT size = static_cast<ISC_USHORT>(value(i)->size());
      std::memcpy(data, &size, sizeof size);
      std::memcpy(data + sizeof size, value(i)->data(), size);
    }
    return buffer;
  }

  // The bytes of one fetched row's values, reading every blob to its end.
  uint64_t Payload(Firebird::ThrowStatusWrapper* status, const unsigned char* row) {
    uint64_t bytes = 0;
    const unsigned count = output_->getCount(status);
    for (unsigned i = 0; i < count; ++i) {
      if (Load<ISC_SHORT>(row + output_->getNullOffset(status, i)) != 0) continue;
      const unsigned char* p = row + output_->getOffset(status, i);
      const unsigned length = output_->getLength(status, i);
      switch (output_->getType(status, i) & ~1u) {
        case SQL_VARYING: bytes += Load<ISC_USHORT>(p); break;
        case SQL_TEXT: {
          unsigned size = length;
          while (size > 0 && p[size - 1] == ' ') --size;
          bytes += size;
          break;
        }
        case SQL_BLOB: bytes += ReadBlob(status, Load<ISC_QUAD>(p)); break;
        default: bytes += length; break;
      }
    }
    return bytes;
  }

  uint64_t ReadBlob(Firebird::ThrowStatusWrapper* status, ISC_QUAD id) {
    Firebird::IBlob* blob = attachment_->openBlob(status, transaction_, &id, 0, nullptr);
    uint64_t bytes = 0;
    try {
      for (;;) {
        unsigned got = 0;
        const int result = blob->getSegment(status, sizeof chunk_, chunk_, &got);
        if (result != IStatus::RESULT_OK && result != IStatus::RESULT_SEGMENT) break;
        bytes += got;
      }
      blob->close(status);
    } catch (...) {
      blob->release();
      throw;
    }
    return bytes;
  }

  Firebird::IAttachment* attachment_;
  Firebird::ITransaction* transaction_;
  Firebird::IStatement* statement_ = nullptr;
  Firebird::IMessageMetadata* input_ = nullptr;
  Firebird::IMessageMetadata* output_ = nullptr;
  Firebird::IResultSet* cursor_ = nullptr;
  char chunk_[65535];
};

// "host:path" and "host/port:path" name a server; anything else is a file.
bool NamesServer(const std::string& dsn) {
  const size_t colon = dsn.find(':');
  if (colon == std::string::npos || colon < 2) return false;
  return dsn[0] != '/' && dsn[0] != '.' && dsn[0] != '\\';
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Runs a report's captured queries through the engine alone."};
  std::string database;
  std::string queries_path;
  app.add_option("--database", database, "database file or host[/port]:path")->required();
  app.add_option("queries", queries_path, "captured queries, one JSON object a line")->required();
  CLI11_PARSE(app, argc, argv);

  // The engine in the mode the data layer runs it in (the build's engine
  // root: the shared lock table and a page cache per connection); without it
  // the engine would run in its own default mode, with other memory and locking.
  dataworks::UseSharedEngineRoot();
  master = Firebird::fb_get_master_interface();
  Firebird::ThrowStatusWrapper status(master->getStatus());
  Firebird::IAttachment* attachment = nullptr;
  Firebird::ITransaction* transaction = nullptr;
  int code = 0;
  try {
    const std::vector<Captured> queries = ReadQueries(queries_path);
    Firebird::IXpbBuilder* dpb =
        master->getUtilInterface()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0);
    // Logs in as the data layer does: ISC_USER and ISC_PASSWORD, which a
    // server checks; the embedded engine only needs a user name.
    const dataworks::TnCredentials login = dataworks::ReadCredentials("");
    dpb->insertString(&status, isc_dpb_user_name, login.user.empty() ? "SYSDBA" : login.user.c_str());
    if (!login.password.empty()) dpb->insertString(&status, isc_dpb_password, login.password.c_str());
    dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
    const std::string config = NamesServer(database) ? dataworks::WireConfig() : "Providers=Engine12";
    if (!config.empty()) dpb->insertString(&status, isc_dpb_config, config.c_str());
    if (const unsigned pages = dataworks::PageCacheBuffers()) {
      dpb->insertInt(&status, isc_dpb_num_buffers, static_cast<int>(pages));
    }
    attachment = master->getDispatcher()->attachDatabase(
        &status, database.c_str(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
    dpb->dispose();
    long rows = 0;
    uint64_t payload = 0;
    int errors = 0;
    for (const Captured& q : queries) {
      // One read-only snapshot per query, as the data layer runs them.
      const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_nowait};
      transaction = attachment->startTransaction(&status, sizeof tpb, tpb);
      try {
        Run(attachment, transaction).Execute(q, rows, payload);
      } catch (const Firebird::FbException& e) {
        ++errors;  // the report saw the same failure
        char text[1024];
        master->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
        std::cerr << "bench-engine: " << text << "\n";
      }
      transaction->commit(&status);
      transaction = nullptr;
    }
    attachment->detach(&status);
    attachment = nullptr;
    std::cout << "queries=" << queries.size() << " rows=" << rows << " errors=" << errors
              << " payload=" << payload << "\n";
  } catch (const Firebird::FbException& e) {
    char text[1024];
    master->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
    std::cerr << "bench-engine: " << text << "\n";
    code = 2;
  } catch (const std::exception& e) {
    std::cerr << "bench-engine: " << e.what() << "\n";
    code = 2;
  }
  if (transaction) transaction->release();
  if (attachment) attachment->release();
  status.dispose();
  return code;
}
