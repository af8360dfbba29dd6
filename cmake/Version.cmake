# The version the programs print with --version: the project's version and
# the commit the tree was configured from. A tree without git (a source
# archive) builds too and says the commit is unknown. The configuration runs
# again when the checkout moves to another commit, so that the commit
# printed is the one built.
find_package(Git QUIET)
set(AGENCY_COMMIT "desconhecido")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE git_commit
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_failed)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE git_dir
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT git_failed AND git_commit)
    set(AGENCY_COMMIT ${git_commit})
    foreach(moved HEAD logs/HEAD)
      if(EXISTS ${git_dir}/${moved})
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_dir}/${moved})
      endif()
    endforeach()
  endif()
endif()
