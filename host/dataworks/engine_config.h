// The embedded engine's configuration. Debian's engine opens a database file
// for one process only (its "Super" mode); several report programs printing
// from the same file at once need the shared lock table of its classic
// modes. The build keeps a private engine root (build/firebird: the
// installed engine's files and a firebird.conf selecting SuperClassic) and
// every program of the build points the engine at it, unless FIREBIRD
// already names a root of the user's choice.
//
// Processes sharing a database file must share its lock table too: two
// programs with different lock folders each think they alone hold the file
// and corrupt it. So the lock folder is fixed by the engine root, never by
// the environment of the moment (FIREBIRD_LOCK, the temporary directory):
// the key `LockFolder = PATH` of the file agency-engine.conf in the root
// names it (relative to the root), and without that file or key it is
// <root>/lock.
#pragma once

#include <string>

namespace dataworks {

// The name of the engine root's file of our own settings.
inline constexpr const char* kEngineSettingsFile = "agency-engine.conf";

// Sets FIREBIRD to the build's engine root when it is unset and the root
// exists beside this library (<lib>/../firebird), and FIREBIRD_LOCK to that
// root's lock folder (LockFolderOf), made (mode 0770) when missing. A root
// named by FIREBIRD keeps FIREBIRD_LOCK as given unless it holds
// agency-engine.conf. Must run before the engine reads its configuration,
// i.e. before the first call into it. Raises vcl::Exception with a
// one-line Portuguese message when the lock folder cannot be made.
void UseSharedEngineRoot();

// The lock folder of the engine root `root`: its agency-engine.conf's
// LockFolder (relative to `root` unless absolute), else <root>/lock.
std::string LockFolderOf(const std::string& root);

}  // namespace dataworks
