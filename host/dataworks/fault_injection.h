// Test-only faults of the data layer, for reliability tests: make the k-th
// query, or the k-th fetched row, fail as if the database had failed, or
// the k-th commit lose its connection once done. Off by
// default; while off, each query pays two untaken branches. The faults are
// armed for the whole process and fire in every connection's query path
// through TnFaultInjectingSource, which each connection puts around its
// source.
#pragma once

#include <memory>
#include <string>

#include "host/dataworks/query_source.h"

namespace dataworks {

// The k-th query from now (counting from 1) raises vcl::Exception
// "Falha simulada na consulta <k>". k <= 0 turns it off.
void FailQueryNumber(int k);

// The k-th row fetched from now, counted over every query, raises
// vcl::Exception "Falha simulada ao ler a linha <k>". k <= 0 turns it off.
void FailFetchNumber(int k);

// The k-th write transaction committed from now commits, then raises
// TnEngineError with engine_code::kNetworkError, as when the link drops
// before the engine's answer arrives. k <= 0 turns it off.
void LoseConnectionAfterCommitNumber(int k);

// Turns every fault off.
void ResetFaults();

namespace fault_detail {
extern int query_countdown;
extern int fetch_countdown;
extern int commit_countdown;
void OnQuery();
void OnRows(int rows);
void OnCommit();
}  // namespace fault_detail

// A source that fails the armed query before it reaches `inner`, and the
// query whose rows hold the armed row once `inner` has fetched them (its
// dataset is dropped, as a fetch failing part-way leaves none).
class TnFaultInjectingSource : public TnQuerySource {
 public:
  explicit TnFaultInjectingSource(std::unique_ptr<TnQuerySource> inner);
  std::unique_ptr<TnClientDataSet> Run(const std::string& sql,
                                       const vcl::VariantArray& values) override;

 private:
  std::unique_ptr<TnQuerySource> inner_;
};

}  // namespace dataworks
