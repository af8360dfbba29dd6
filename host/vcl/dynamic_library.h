// Libraries loaded at run time: report plug-ins and the database client.
// LoadLibrary on Windows, dlopen elsewhere. A loaded library stays loaded
// until the process ends (unloading gains nothing at exit and leaves stale
// thread-local slots behind).
#pragma once

#include <string>

namespace vcl {

// The file name ending of a plug-in or any other run-time library here.
#if defined(_WIN32)
inline constexpr const char* kLibrarySuffix = ".dll";
#else
inline constexpr const char* kLibrarySuffix = ".so";
#endif

// Loads a library by path (UTF-8) or, for a bare name, through the system's
// search. Returns null and sets `error` (the system's text) when it fails.
// A library given with a directory also finds the libraries it needs there.
void* LoadLibraryFile(const std::string& path, std::string& error);

// The address of an exported name, or null.
void* LibrarySymbol(void* library, const char* name);

}  // namespace vcl
