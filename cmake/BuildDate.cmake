# The program's build date (src/app/BuildDate.h) as the compile definition
# KAVORN_BUILD_DATE of the one file that holds it, so that a new date rebuilds only that
# file: the start (00:00 UTC) of the day of SOURCE_DATE_EPOCH when it is set, else of the
# source's last commit, else of the day this rule was written (a copy without its git
# history). It is taken when CMake configures the build; a later commit leaves it as it
# was until the next configure, which only makes it earlier than it could be.

set(KAVORN_BUILD_DATE_FLOOR 1797465600)  # 2026-12-17
set(kavorn_build_time "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(kavorn_build_time "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE kavorn_build_time OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE kavorn_git_result ERROR_QUIET)
    if(NOT kavorn_git_result EQUAL 0)
      set(kavorn_build_time "")
    endif()
  endif()
endif()
if(NOT kavorn_build_time MATCHES "^[0-9]+$")
  set(kavorn_build_time ${KAVORN_BUILD_DATE_FLOOR})
endif()
math(EXPR KAVORN_BUILD_DATE "${kavorn_build_time} / 86400 * 86400")
message(STATUS "Build date: ${KAVORN_BUILD_DATE} (seconds since 1970)")
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/app/BuildDate.cpp PROPERTIES
                            COMPILE_DEFINITIONS KAVORN_BUILD_DATE=${KAVORN_BUILD_DATE})
