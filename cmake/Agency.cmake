# Helpers shared by the project's CMake files.
include(GoogleTest)

# agency_test(NAME SOURCES... LIBS...): a GoogleTest executable run by CTest.
# The Windows tree builds and runs only the tests in AGENCY_WINDOWS_TESTS,
# beside the DLLs they load; the others stay defined but unbuilt.
function(agency_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(AGENCY_WINDOWS AND NOT name IN_LIST AGENCY_WINDOWS_TESTS)
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(AGENCY_WINDOWS)
    # One Wine process per program rather than per case: Wine starts slowly.
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    add_test(NAME ${name} COMMAND ${name})
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "AGENCY_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# agency_plugin(Deliverable [PROBE] SOURCES... LIBS...): one report plug-in
# library carrying the frame; only ClassDll and Imprimir are exported. A
# deliverable goes to build/plugins/<Deliverable>.so; a PROBE plug-in, built
# only for tests, to build/test-plugins so that build/plugins holds exactly
# the deliverables.
function(agency_plugin name)
  cmake_parse_arguments(P "PROBE" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${P_SOURCES})
  target_link_libraries(${name} PRIVATE nrw_frame printworks dataworks toolworks ${P_LIBS})
  set_target_properties(${name} PROPERTIES PREFIX "")
  agency_hidden_symbols(${name})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  if(AGENCY_WINDOWS)
    # ClassDll and Imprimir undecorated (no @4 on the stdcall entry point).
    target_link_options(${name} PRIVATE -Wl,--kill-at)
  endif()
  if(P_PROBE)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${AGENCY_TEST_PLUGIN_DIR})
    file(REMOVE ${AGENCY_PLUGIN_DIR}/${name}.so)  # where trees built before kept it
  else()
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${AGENCY_PLUGIN_DIR})
    set_property(GLOBAL APPEND PROPERTY AGENCY_PLUGINS ${name})
  endif()
endfunction()

# agency_plugin_library(NAME SOURCES...): static code that plug-ins carry
# (the frame, what a report family shares).
function(agency_plugin_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  agency_hidden_symbols(${name})
endfunction()

# Code that ends up in a plug-in exports nothing but what it marks for
# export (ClassDll and Imprimir).
function(agency_hidden_symbols target)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()
