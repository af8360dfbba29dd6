#include "host/dataworks/engine_config.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace dataworks {

void UseSharedEngineRoot() {
#if defined(__linux__)
  if (getenv("FIREBIRD")) return;
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&UseSharedEngineRoot), &info) || !info.dli_fname) return;
  std::error_code ec;
  const std::filesystem::path library = std::filesystem::canonical(info.dli_fname, ec);
  if (ec) return;
  const std::filesystem::path root = library.parent_path().parent_path() / "firebird";
  if (std::filesystem::is_regular_file(root / "firebird.conf", ec)) {
    setenv("FIREBIRD", root.c_str(), 0);
  }
#endif
}

}  // namespace dataworks
