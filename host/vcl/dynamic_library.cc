/*
 * Loads a shared library at run time and looks up its exported symbols, with one implementation
 * for Windows and one for every other system. On Windows the UTF-8 path is widened to UTF-16 and
 * given backslashes; a path with a directory is also made absolute, so that the library's own
 * dependencies are searched for in its folder. A failed load turns the system's error code into
 * UTF-8 text. Elsewhere dlopen does the loading and dlerror supplies the message.
 */
#include "host/vcl/dynamic_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vcl {

#if defined(_WIN32)

namespace {

// The first call passes no buffer and gets only the length, the second call converts. Because the
// size is passed explicitly, the result carries no terminator, and empty text gives an empty
// string.
std::wstring Wide(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string SystemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and writes its pointer into `buffer`, hence
  // the cast of the pointer's address; LocalFree releases it below.
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                     FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // The code alone is the result when the system has no message for it.
  std::string text = "erro " + std::to_string(code);
  if (buffer) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, buffer, -1, nullptr, 0, nullptr, nullptr);
    // A length of -1 counts the terminator, so n - 1 characters are kept; the second call still
    // writes n bytes, using the string's own terminator slot.
    std::string message(n > 0 ? n - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, buffer, -1, message.data(), n, nullptr, nullptr);
    LocalFree(buffer);
    // Trailing line breaks, blanks and a final period are stripped, so the text reads cleanly
    // after "erro N: ".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
      message.pop_back();
    }
    if (!message.empty()) text += ": " + message;
  }
  return text;
}

}  // namespace

void* LoadLibraryFile(const std::string& path, std::string& error) {
  // Either slash counts as a directory separator.
  const bool with_directory = path.find_first_of("/\\") != std::string::npos;
  // With a directory, the libraries the file needs are looked for beside it
  // too (a plug-in folder that carries its own packages), then where a bare
  // name is looked for: the program's folder and the system's.
  std::wstring wide = Wide(path);
  // LoadLibraryExW wants backslashes in a path.
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  if (with_directory) {  // the search flags below want a full path
    std::wstring full(MAX_PATH, L'\0');
    DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // When the buffer is too small, the returned n is the size needed including the terminator, so
    // the buffer is resized and the call is made again. On success n excludes the terminator and
    // is below the buffer size.
    if (n > full.size()) {
      full.resize(n);
      n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    }
    // If both calls fail (n is 0), the path is kept as given.
    if (n > 0 && n < full.size()) wide.assign(full.data(), n);
  }
  // A flag value of 0 keeps the default search order for a bare name.
  HMODULE module = LoadLibraryExW(wide.c_str(), nullptr,
                                  with_directory ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR |
                                                       LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
                                                 : 0);
  if (!module) error = SystemMessage(GetLastError());
  return reinterpret_cast<void*>(module);
}

void* LibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

#else

void* LoadLibraryFile(const std::string& path, std::string& error) {
  // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here instead of at
  // the first call. RTLD_LOCAL keeps the library's symbols out of the symbol resolution of
  // libraries loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* text = dlerror();
    // The fallback covers a failure that left dlerror with no text.
    error = text ? text : "dlopen";
  }
  return handle;
}

void* LibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

#endif

}  // namespace vcl
