// The embedded engine's configuration. Debian's engine opens a database file
// for one process only (its "Super" mode); several report programs printing
// from the same file at once need the shared lock table of its classic
// modes. The build keeps a private engine root (build/firebird: the
// installed engine's files and a firebird.conf selecting SuperClassic) and
// every program of the build points the engine at it, unless FIREBIRD
// already names a root of the user's choice.
#pragma once

namespace dataworks {

// Sets FIREBIRD to the build's engine root when it is unset and the root
// exists beside this library (<lib>/../firebird). Must run before the
// engine reads its configuration, i.e. before the first call into it.
void UseSharedEngineRoot();

}  // namespace dataworks
