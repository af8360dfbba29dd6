/*
 * Process-wide counters arm each fault. A setter stores k, and each query, fetched row set or
 * commit counts it down; the hook that reaches zero throws. A query fault fires before the inner
 * source runs. A fetch fault fires after the inner source returns, by subtracting each dataset's
 * row count.
 */
#include "host/dataworks/fault_injection.h"

#include <string>

#include "host/dataworks/client_dataset.h"
#include "host/dataworks/engine_error.h"
#include "host/vcl/exceptions.h"

namespace dataworks {

namespace fault_detail {
// The countdowns are visible outside this file so that a caller can test them for a positive value
// before calling the hook.
int query_countdown = 0;
int fetch_countdown = 0;
int commit_countdown = 0;
namespace {
int query_target = 0;
int fetch_target = 0;
}  // namespace

void OnQuery() {
  if (--query_countdown == 0) {
    throw vcl::Exception("Falha simulada na consulta " + std::to_string(query_target));
  }
}

// Armed at 5, a query returning 3 rows leaves 2; the next query returning 2 or more rows disarms
// the fault and throws, and its dataset is dropped.
void OnRows(int rows) {
  if (rows >= fetch_countdown) {
    fetch_countdown = 0;
    throw vcl::Exception("Falha simulada ao ler a linha " + std::to_string(fetch_target));
  }
  fetch_countdown -= rows;
}

void OnCommit() {
  if (--commit_countdown == 0) {
    throw TnEngineError("Falha simulada: conexão perdida depois da confirmação",
                        {engine_code::kNetworkError});
  }
}
}  // namespace fault_detail

void FailQueryNumber(int k) {
  fault_detail::query_target = k > 0 ? k : 0;
  fault_detail::query_countdown = fault_detail::query_target;
}

void FailFetchNumber(int k) {
  fault_detail::fetch_target = k > 0 ? k : 0;
  fault_detail::fetch_countdown = fault_detail::fetch_target;
}

// No target is kept for commits because their message carries no number.
void LoseConnectionAfterCommitNumber(int k) { fault_detail::commit_countdown = k > 0 ? k : 0; }

void ResetFaults() {
  FailQueryNumber(0);
  FailFetchNumber(0);
  LoseConnectionAfterCommitNumber(0);
}

TnFaultInjectingSource::TnFaultInjectingSource(std::unique_ptr<TnQuerySource> inner)
    : inner_(std::move(inner)) {}

std::unique_ptr<TnClientDataSet> TnFaultInjectingSource::Run(const std::string& sql,
                                                             const vcl::VariantArray& values) {
  if (fault_detail::query_countdown > 0) fault_detail::OnQuery();
  std::unique_ptr<TnClientDataSet> rows = inner_->Run(sql, values);
  // A query returning no rows leaves the fetch countdown untouched.
  if (fault_detail::fetch_countdown > 0) {
    const int count = rows->RecordCount();
    if (count > 0) fault_detail::OnRows(count);
  }
  return rows;
}

}  // namespace dataworks
