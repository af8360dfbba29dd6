# The 32-bit Windows tree (build-win32/, cmake/mingw-w64-i686.cmake): the
# libraries Debian carries only for Linux are taken from their headers or
# sources, built for the target; ICU and the Firebird client, which have no
# Windows build here, are replaced at run time (see host/vcl/win32 and
# host/dataworks/fbclient_loader.cc).
set(AGENCY_WINDOWS ON)

# Headers of the target libraries, gathered under the build tree so that
# /usr/include itself (the Linux C library) never reaches the cross compiler.
set(win_include ${CMAKE_BINARY_DIR}/target-include)
file(MAKE_DIRECTORY ${win_include})
foreach(dir fmt CLI nlohmann firebird)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/bootstrap")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${win_include}/${dir} SYMBOLIC)
endforeach()
# Firebird's headers include these two from the top level.
foreach(header ibase.h iberror.h)
  if(EXISTS /usr/include/${header})
    file(CREATE_LINK /usr/include/${header} ${win_include}/${header} SYMBOLIC)
  endif()
endforeach()

add_library(fmt_header_only INTERFACE)
target_include_directories(fmt_header_only SYSTEM INTERFACE ${win_include})
target_compile_definitions(fmt_header_only INTERFACE FMT_HEADER_ONLY)
add_library(fmt::fmt ALIAS fmt_header_only)
add_library(cli11_headers INTERFACE)
target_include_directories(cli11_headers SYSTEM INTERFACE ${win_include})
add_library(CLI11::CLI11 ALIAS cli11_headers)
add_library(nlohmann_json_headers INTERFACE)
target_include_directories(nlohmann_json_headers SYSTEM INTERFACE ${win_include})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json_headers)
set(FIREBIRD_INCLUDE_DIR ${win_include})

# pkg-config knows only Linux libraries here: it is pointed at an empty
# directory, so that optional libraries (xlsx, the portal's HTTP server) are
# simply not found for the target.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/no-pkgconfig)
set(ENV{PKG_CONFIG_LIBDIR} ${CMAKE_BINARY_DIR}/no-pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
find_package(PkgConfig REQUIRED)
set(FBCLIENT_LIBRARY "")

# ICU's interface, answered by the Windows API (host/vcl/win32).
add_library(icu_win32 STATIC ${CMAKE_SOURCE_DIR}/host/vcl/win32/icu_win32.cc)
target_include_directories(icu_win32 PUBLIC ${CMAKE_SOURCE_DIR}/host/vcl/win32)
set_target_properties(icu_win32 PROPERTIES POSITION_INDEPENDENT_CODE OFF)
add_library(ICU::uc ALIAS icu_win32)
add_library(ICU::i18n ALIAS icu_win32)

# GoogleTest from Debian's source package, built for the target.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# One shared C++ runtime for the host and every plug-in, so that exceptions
# cross between them unchanged; its DLLs are copied beside the programs.
add_link_options(-shared-libgcc)
set(runtime_dlls)
foreach(dll libstdc++-6.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}")
    find_file(path_${dll} ${dll} PATHS /usr/${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32/lib
              /usr/i686-w64-mingw32/lib NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    set(path ${path_${dll}})
  endif()
  list(APPEND runtime_dlls ${path})
endforeach()
file(COPY ${runtime_dlls} DESTINATION ${CMAKE_BINARY_DIR}/bin)

# Tests and programs run under Wine, in a prefix of this tree, quietly.
find_program(WINE_PROGRAM wine REQUIRED)
find_program(WINESERVER_PROGRAM wineserver REQUIRED)
set(AGENCY_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

# What the Windows tree tests: the runtime and the host packages that need no
# database, the frame, the entry points and the replayed reports.
set(AGENCY_WINDOWS_TESTS vcl_test printworks_test toolworks_test typeworks_test frame_test
    windows_entry_points_test)
set(CMAKE_SHARED_LIBRARY_PREFIX "")
