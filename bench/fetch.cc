// bench-fetch: runs the queries a report ran (as report-host captured them
// with BENCH_CAPTURE, query_capture.h) through the data layer into client datasets, and nothing else. This is the floor a report's
// own run time is measured against.
//
//   bench-fetch --database DSN QUERIES.jsonl
//
// Prints one line: queries=<n> rows=<fetched rows> errors=<failed queries>.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/dataworks/client_dataset.h"
#include "host/dataworks/connection.h"
#include "host/dataworks/query_capture.h"
#include "host/dataworks/sql.h"

int main(int argc, char** argv) {
  CLI::App app{"Runs a report's captured queries into client datasets."};
  std::string database;
  std::string queries_path;
  app.add_option("--database", database, "database file or host[/port]:path")->required();
  app.add_option("queries", queries_path, "captured queries, one JSON object a line")->required();
  CLI11_PARSE(app, argc, argv);

  try {
    std::vector<dataworks::TnCapturedQuery> queries = dataworks::ReadCapturedQueries(queries_path);
    auto connection = dataworks::TnConnection::Open(database);
    dataworks::SetDefaultConnection(connection.get());
    // Every dataset stays alive to the end, as a report holds its datasets.
    std::vector<std::unique_ptr<dataworks::TnClientDataSet>> held;
    long rows = 0;
    int errors = 0;
    for (const dataworks::TnCapturedQuery& q : queries) {
      try {
        auto data = dataworks::ExecutarSQL(q.sql, q.values);
        rows += data->RecordCount();
        held.push_back(std::move(data));
      } catch (const std::exception&) {
        ++errors;  // the report saw the same failure
      }
    }
    for (auto& data : held) dataworks::DestruirSQL(data);
    dataworks::SetDefaultConnection(nullptr);
    std::cout << "queries=" << queries.size() << " rows=" << rows << " errors=" << errors << "\n";
  } catch (const std::exception& e) {
    std::cerr << "bench-fetch: " << e.what() << "\n";
    return 2;
  }
  return 0;
}
