# Test driver, fake program, shared test support and one suite per source folder.
find_package(GTest REQUIRED)
include(GoogleTest)

add_executable(invoke tests/tools/invoke.cpp)
target_link_libraries(invoke PRIVATE parvo_backend)
target_precompile_headers(invoke REUSE_FROM parvo_core)
# Timed by scripts/bench-edits.sh only: built on demand, never by ./test.
if(NOT WIN32)
  add_executable(bench_edits EXCLUDE_FROM_ALL tests/tools/bench_edits.cpp)
  target_link_libraries(bench_edits PRIVATE parvo_backend)
endif()

# Windows: the test programs' own profile lookup, linked as an object file
# into the driver and every suite in place of the shipped known-folder lookup.
# shipped_profile keeps the shipped one, for the test that checks it.
if(WIN32)
  add_library(parvo_test_profile OBJECT tests/tools/test_profile_win32.cpp)
  target_link_libraries(parvo_test_profile PRIVATE parvo_backend)
  target_link_libraries(invoke PRIVATE parvo_test_profile)
  add_executable(shipped_profile tests/tools/shipped_profile.cpp)
  target_link_libraries(shipped_profile PRIVATE parvo_backend)
endif()

# The tests' own code is compiled unoptimised in every build: it is most of
# the compile time of an optimised tree, and what it tests keeps the tree's
# flags.
set(PARVO_TEST_CODE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-O0>)

# The Windows step's check of its own verdicts (scripts/windows-runner-checks.sh);
# ctest never runs it among the suites.
if(WIN32)
  add_executable(runner_standin tests/tools/runner_standin.cpp)
  target_compile_options(runner_standin PRIVATE ${PARVO_TEST_CODE_OPTIONS})
  target_link_libraries(runner_standin PRIVATE GTest::gtest)
endif()

add_executable(fake tests/tools/fake_program.cpp)
target_compile_options(fake PRIVATE ${PARVO_TEST_CODE_OPTIONS})
target_link_libraries(fake PRIVATE nlohmann_json::nlohmann_json)
if(WIN32)
  target_link_libraries(fake PRIVATE shell32)
endif()

file(GLOB PARVO_TEST_SUPPORT CONFIGURE_DEPENDS tests/support/*.cpp)
list(REMOVE_ITEM PARVO_TEST_SUPPORT ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp)
add_library(parvo_test_support STATIC ${PARVO_TEST_SUPPORT})
target_include_directories(parvo_test_support PUBLIC tests)
target_compile_options(parvo_test_support PUBLIC ${PARVO_TEST_CODE_OPTIONS})
target_link_libraries(parvo_test_support PUBLIC parvo_backend GTest::gtest GTest::gmock)
target_compile_definitions(parvo_test_support PUBLIC
  PARVO_FAKE_PROGRAM="$<TARGET_FILE:fake>"
  PARVO_INVOKE_PROGRAM="$<TARGET_FILE:invoke>"
  PARVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(parvo_test_support fake invoke)
# Every suite includes the test frameworks, compiled once for all of them.
target_precompile_headers(parvo_test_support PUBLIC <gtest/gtest.h> <gmock/gmock.h>)
# The version scan's figure for scripts/bench-edits.sh, on fake tools.
if(NOT WIN32)
  add_executable(bench_version_scan EXCLUDE_FROM_ALL tests/tools/bench_version_scan.cpp)
  target_link_libraries(bench_version_scan PRIVATE parvo_test_support)
endif()
add_library(parvo_test_main OBJECT tests/support/test_main.cpp)
target_link_libraries(parvo_test_main PRIVATE GTest::gtest)
target_compile_options(parvo_test_main PRIVATE ${PARVO_TEST_CODE_OPTIONS})
if(WIN32)
  target_compile_definitions(parvo_test_support PUBLIC
    PARVO_SHIPPED_PROFILE_PROGRAM="$<TARGET_FILE:shipped_profile>")
  add_dependencies(parvo_test_support shipped_profile)
endif()

# Natively every case is a test of its own. Under Wine a program's start
# costs about a second and a half, and under the sanitizers half a second of
# processor time, so there each suite runs in a few shards, one start each;
# every case is still counted, from the shard's result file (scripts/counts.sh),
# and a shard that dies says so (under Wine through scripts/wine-run.sh).
set(PARVO_SHARD_RESULTS ${CMAKE_BINARY_DIR}/test-results)
if(WIN32)
  set(PARVO_SHARD_RESULTS_ARG Z:${PARVO_SHARD_RESULTS})
else()
  set(PARVO_SHARD_RESULTS_ARG ${PARVO_SHARD_RESULTS})
endif()
function(parvo_add_tests target shards timeout)
  if(NOT WIN32 AND NOT PARVO_SANITIZE)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${timeout})
    return()
  endif()
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${target}.shard${i}
      COMMAND ${target} --gtest_output=xml:${PARVO_SHARD_RESULTS_ARG}/${target}.${i}.xml)
    # The longest shards start first, so that none is left running alone
    # at the end (ctest has no times of its own on a fresh tree).
    set(cost 10)
    if(DEFINED PARVO_SHARD_COST_${target})
      set(cost ${PARVO_SHARD_COST_${target}})
    endif()
    set_tests_properties(${target}.shard${i} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}"
      TIMEOUT 600 COST ${cost})
  endforeach()
endfunction()

# Shards, by how long each suite runs under Wine.
set(PARVO_SHARDS_core 6)
set(PARVO_SHARDS_config 4)
set(PARVO_SHARDS_lifecycle 8)
set(PARVO_SHARDS_host 1)
# Seconds a shard takes under Wine, roughly: its order in the run.
set(PARVO_SHARD_COST_parvo_lifecycle_tests 200)
set(PARVO_SHARD_COST_parvo_core_tests 100)
set(PARVO_SHARD_COST_parvo_config_tests 60)
set(PARVO_SHARD_COST_parvo_fuzz_tests 5)

# PowerShell for the tests that run generated PowerShell (scripts/install.sh
# puts it in build-tools/); the windows build runs none, as Wine has none.
# The tool's launcher runs "dotnet" by name, so its folder goes on the PATH
# that the tests give it.
set(PARVO_PWSH_PATH "")
set(PARVO_DOTNET_DIR "")
if(NOT WIN32)
  find_program(PARVO_PWSH pwsh HINTS ${CMAKE_SOURCE_DIR}/build-tools/powershell)
  find_program(PARVO_DOTNET dotnet)
  if(PARVO_PWSH AND PARVO_DOTNET)
    set(PARVO_PWSH_PATH ${PARVO_PWSH})
    get_filename_component(PARVO_DOTNET_DIR ${PARVO_DOTNET} DIRECTORY)
  endif()
endif()
target_compile_definitions(parvo_test_support PUBLIC PARVO_PWSH="${PARVO_PWSH_PATH}"
  PARVO_DOTNET_DIR="${PARVO_DOTNET_DIR}")

# A hang guard, not a speed check: sanitizers make every program start
# slow, and the contract test alone starts the driver once per command.
if(PARVO_SANITIZE)
  set(PARVO_CASE_TIMEOUT 400)
else()
  set(PARVO_CASE_TIMEOUT 120)
endif()

set(PARVO_SUITES core config lifecycle)
if(TARGET parvo_context AND NOT WIN32)
  list(APPEND PARVO_SUITES host)
endif()
foreach(suite ${PARVO_SUITES})
  file(GLOB_RECURSE PARVO_SUITE_SOURCES CONFIGURE_DEPENDS tests/${suite}/*_test.cpp)
  if(PARVO_SUITE_SOURCES)
    add_executable(parvo_${suite}_tests ${PARVO_SUITE_SOURCES})
    target_link_libraries(parvo_${suite}_tests PRIVATE parvo_test_support parvo_test_main)
    target_precompile_headers(parvo_${suite}_tests REUSE_FROM parvo_test_support)
    if(WIN32)
      target_link_libraries(parvo_${suite}_tests PRIVATE parvo_test_profile)
    endif()
    parvo_add_tests(parvo_${suite}_tests ${PARVO_SHARDS_${suite}} ${PARVO_CASE_TIMEOUT})
  endif()
endforeach()

# The program's main thread on Windows has 1 MiB of stack; the configuration
# suite, which reads deeply nested files, gets the same.
if(WIN32 AND TARGET parvo_config_tests)
  target_link_options(parvo_config_tests PRIVATE -Wl,--stack,1048576)
endif()

# The kept fuzz inputs, replayed through the same entries as the fuzz targets.
add_executable(parvo_fuzz_tests tests/fuzz/replay_test.cpp tests/fuzz/entries.cpp)
target_link_libraries(parvo_fuzz_tests PRIVATE parvo_test_support parvo_test_main)
target_precompile_headers(parvo_fuzz_tests REUSE_FROM parvo_test_support)
parvo_add_tests(parvo_fuzz_tests 2 300)

# The window's arithmetic, which the host suite tests natively, under Wine too.
if(WIN32 AND TARGET parvo_host_core)
  add_executable(parvo_window_geometry_tests tests/host/window_geometry_test.cpp
    tests/host/taskbar_edges_test.cpp
    tests/host/restart_budget_test.cpp tests/host/engine_data_folder_test.cpp)
  target_link_libraries(parvo_window_geometry_tests PRIVATE parvo_host_core parvo_test_support
    parvo_test_main parvo_test_profile)
  parvo_add_tests(parvo_window_geometry_tests 1 120)
endif()

if(TARGET parvo_host_tests)
  find_package(OpenSSL REQUIRED)
  target_link_libraries(parvo_host_tests PRIVATE parvo_host_core parvo_context OpenSSL::Crypto)
endif()

# The Windows window's tests: a stand-in for WebView2Loader.dll and the
# runtime behind it (scripts/windows-window-checks.sh), built apart from the
# real loader that sits beside Parvo.exe.
if(TARGET parvo_windows)
  add_library(webview2_standin SHARED tests/host/webview2_standin/standin.cpp)
  set_target_properties(webview2_standin PROPERTIES OUTPUT_NAME WebView2Loader PREFIX ""
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/standin
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/standin)
  target_include_directories(webview2_standin PRIVATE ${PARVO_WEBVIEW2_INCLUDE})
  target_compile_options(webview2_standin PRIVATE -Wno-unknown-pragmas)
  target_link_libraries(webview2_standin PRIVATE gdi32 ole32 user32)
endif()
