#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

// What a test needs from the machine (a display, the drawing corpus, the system's stroke
// font) is there on CI, which installs it. A test that cannot run there has failed: ctest
// counts a skip as a pass, so a CI run whose GL tests all skipped would look green.
namespace tavrin::testing {

// CI sets the environment variable CI (to "true"); "false", "0" or nothing mean a
// developer's machine.
inline bool inCi() {
  const char* ci = std::getenv("CI");
  if (!ci) return false;
  const std::string_view value(ci);
  return !value.empty() && value != "0" && value != "false";
}

}  // namespace tavrin::testing

// Ends the current test unless `condition` holds: on CI as a failure, elsewhere as a skip
// that says what was missing. Use it where the test would otherwise call GTEST_SKIP.
#define TAVRIN_REQUIRE(condition, missing)               \
  do {                                                   \
    if (!(condition)) {                                  \
      if (::tavrin::testing::inCi()) {                   \
        GTEST_FAIL() << "missing on CI: " << (missing);  \
      }                                                  \
      GTEST_SKIP() << "skipped, missing: " << (missing); \
    }                                                    \
  } while (false)
