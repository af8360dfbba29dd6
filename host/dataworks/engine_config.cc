#include "host/dataworks/engine_config.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#if defined(__linux__)
#include <dlfcn.h>
#endif

#include "host/vcl/exceptions.h"
#include "host/vcl/strings.h"

namespace dataworks {

namespace fs = std::filesystem;

namespace {

// The value of `key` in a "Key = value" file ('#' starts a comment), or ""
// when the file or the key is missing.
std::string SettingOf(const fs::path& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    if (vcl::Trim(line.substr(0, equals)) == key) return vcl::Trim(line.substr(equals + 1));
  }
  return "";
}

#if defined(__linux__)
// <lib>/../firebird beside the file holding this code, when it has a
// firebird.conf; else "".
fs::path RootBesideLibrary() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&UseSharedEngineRoot), &info) || !info.dli_fname) return {};
  std::error_code ec;
  const fs::path library = fs::canonical(info.dli_fname, ec);
  if (ec) return {};
  const fs::path root = library.parent_path().parent_path() / "firebird";
  return fs::is_regular_file(root / "firebird.conf", ec) ? root : fs::path();
}

// Makes `folder` (and its parents) when missing; the folder itself is
// opened to the group, so that the service account's group may share it.
void MakeLockFolder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return;
  fs::create_directories(folder, ec);
  if (!ec && chmod(folder.c_str(), 0770) != 0) ec = std::error_code(errno, std::generic_category());
  if (ec) {
    throw vcl::Exception("Não foi possível criar a pasta de travas do banco de dados '" +
                         folder.string() + "': " + ec.message());
  }
}
#endif

}  // namespace

std::string LockFolderOf(const std::string& root) {
  const fs::path base(root);
  const std::string named = SettingOf(base / kEngineSettingsFile, "LockFolder");
  if (named.empty()) return (base / "lock").lexically_normal().string();
  return (base / named).lexically_normal().string();  // an absolute name replaces base
}

void UseSharedEngineRoot() {
#if defined(__linux__)
  fs::path root;
  if (const char* given = getenv("FIREBIRD"); given && *given) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(given) / kEngineSettingsFile, ec)) return;
    root = given;
  } else {
    root = RootBesideLibrary();
    if (root.empty()) return;
    setenv("FIREBIRD", root.c_str(), 1);
  }
  const std::string folder = LockFolderOf(root.string());
  MakeLockFolder(folder);
  setenv("FIREBIRD_LOCK", folder.c_str(), 1);
#endif
}

}  // namespace dataworks
