# tavrin_discover_tests(TARGET [THREADED filter])
#
# Registers a test executable's tests with ctest. The tests that FILTER (a gtest filter:
# patterns joined by ':') selects start threads of their own; they carry the label
# "threaded", and the test command runs them again under ThreadSanitizer with
# `ctest -L threaded`. A new test that starts threads joins the filter here, beside its
# module's test list.
function(tavrin_discover_tests target)
  cmake_parse_arguments(arg "" "THREADED" "" ${ARGN})
  if(NOT arg_THREADED)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
    return()
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    TEST_FILTER "-${arg_THREADED}" TEST_LIST ${target}_single)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    TEST_FILTER "${arg_THREADED}" TEST_LIST ${target}_threaded
    PROPERTIES LABELS threaded)
endfunction()
