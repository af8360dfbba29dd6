// For tests: a new store in a temporary directory, removed with it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "host/report-server/store/store.h"

namespace reportserver::store {

// A test fixture that owns a fresh temporary directory and a Store opened on portal.fdb inside it;
// both go when the fixture is destroyed.
class TempStore {
 public:
  explicit TempStore(const PoolLimits& limits = {}) {
    std::string pattern = (std::filesystem::temp_directory_path() / "portal-store-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so pattern then names the created directory.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    store_ = Store::Open(Path(), {}, limits);
  }
  ~TempStore() {
    // The store is released first so that its connections close before the directory is removed;
    // errors from the removal are ignored.
    store_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string Path() const { return dir_ + "/portal.fdb"; }
  Store& operator*() { return *store_; }
  Store* operator->() { return store_.get(); }

 private:
  std::string dir_;
  std::unique_ptr<Store> store_;
};

}  // namespace reportserver::store
