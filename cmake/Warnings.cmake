# One place for the warning set, so every target is held to the same standard.
add_library(tavrin_warnings INTERFACE)
target_compile_options(tavrin_warnings INTERFACE -Wall -Wextra -Wconversion -Wshadow)
if(TAVRIN_WERROR)
  target_compile_options(tavrin_warnings INTERFACE -Werror)
endif()
# GCC 12's flow warnings misfire once it inlines across std::string and std::optional at
# -O3 (overlapping copies that cannot happen, GCC bug 105329; optional members read only
# behind has_value()), so optimised builds with -Werror failed on correct code. The
# sanitizer builds, the ones CI runs with -Werror, keep both warnings.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(tavrin_warnings INTERFACE
    $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Wno-restrict -Wno-maybe-uninitialized>)
endif()
