/*
 * Loads the Firebird client library from the file named by AGENCY_FBCLIENT, or from the platform's
 * default name. It returns the master interface obtained through the library's
 * fb_get_master_interface entry point. Each failure raises vcl::Exception naming the file.
 */
#include "host/dataworks/fbclient_loader.h"

#include <cstdlib>
#include <string>

#include "host/vcl/dynamic_library.h"
#include "host/vcl/exceptions.h"

namespace dataworks::fb {

namespace {

#if defined(_WIN32)
constexpr const char* kClientLibrary = "fbclient.dll";
#else
constexpr const char* kClientLibrary = "libfbclient.so.2";
#endif

using MasterEntry = Firebird::IMaster*(ISC_EXPORT*)();

}  // namespace

Firebird::IMaster* LoadClientMaster() {
  const char* chosen = std::getenv("AGENCY_FBCLIENT");
  // An empty AGENCY_FBCLIENT counts as unset.
  const std::string name = chosen && *chosen ? chosen : kClientLibrary;
  std::string error;
  void* library = vcl::LoadLibraryFile(name, error);
  if (!library) {
    throw vcl::Exception("Cliente do Firebird não encontrado: não foi possível carregar '" + name +
                         "' (" + error +
                         "). Instale o cliente do Firebird 3 ou indique o arquivo em AGENCY_FBCLIENT.");
  }
  // A library that loads but lacks this symbol is rejected, with a separate message.
  auto entry = reinterpret_cast<MasterEntry>(vcl::LibrarySymbol(library, "fb_get_master_interface"));
  if (!entry) {
    throw vcl::Exception("'" + name + "' não é o cliente do Firebird (falta fb_get_master_interface).");
  }
  return entry();
}

}  // namespace dataworks::fb
