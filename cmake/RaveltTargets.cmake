# Shared settings for our own targets.
add_library(ravelt_warnings INTERFACE)
target_compile_options(ravelt_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow)
if(RAVELT_WERROR)
  target_compile_options(ravelt_warnings INTERFACE -Werror)
endif()

# ravelt_library(<name> <STATIC|INTERFACE> SOURCES ... LIBS ...)
function(ravelt_library name kind)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} ${kind} ${ARG_SOURCES})
  if(kind STREQUAL "INTERFACE")
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  else()
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE ravelt_warnings)
    # Static libraries also go into the driver, a shared library in the native build.
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
endfunction()

# ravelt_add_test(<name> SOURCES ... LIBS ... [ENVIRONMENT k=v ...] [RUN_SERIAL] [TIMEOUT seconds])
# One gtest executable; each test case becomes its own ctest entry, named with
# RAVELT_TEST_PREFIX so the summary shows which configuration ran it. On the
# Windows build ctest runs it through Wine (the cross-compiling emulator); the
# test environment is brought up by scripts/windows-test-env.sh.
function(ravelt_add_test name)
  cmake_parse_arguments(ARG "RUN_SERIAL" "TIMEOUT" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock_main ravelt_warnings)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${ARG_TIMEOUT})
  if(ARG_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if(ARG_RUN_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${RAVELT_TEST_PREFIX}"
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 120
    PROPERTIES ${props})
endfunction()

# ravelt_add_benchmark(<name> SOURCES ... LIBS ...): native Google Benchmark target.
function(ravelt_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT RAVELT_BENCHMARKS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark ravelt_warnings)
endfunction()
