// The Firebird client library, loaded when the data layer first needs it:
// fbclient.dll on Windows, libfbclient.so.2 elsewhere, or the file named by
// the environment variable AGENCY_FBCLIENT. Private to the data layer.
#pragma once

#include <firebird/Interface.h>

namespace dataworks::fb {

// The client's master interface. Raises vcl::Exception with a Portuguese
// message naming the library when it cannot be loaded.
Firebird::IMaster* LoadClientMaster();

}  // namespace dataworks::fb
