# The third-party parts of the program are listed once, in assets/libraries.json. The
# About dialog shows that list, and the build holds it to what is really there: each
# statically built part names its target, each data file its cache variable (checked
# here), each header-only library its CMake package, and each shared library the names
# the executable imports (checked by a test that reads the executable, so a library
# linked but not listed fails it). An entry with a version shows it after the name; its
# target must carry the same version in the property TAVRIN_VERSION. An entry with an
# option (a TAVRIN_ build option) is part of the program, and of the list, only when that
# option is on.
#
# tavrin_library_table(OUTPUT file.cpp) writes a C++ source defining
# tavrin::window::detail::kLibraries from the list.
function(tavrin_library_table)
  cmake_parse_arguments(arg "" "OUTPUT" "" ${ARGN})
  set(list_file ${PROJECT_SOURCE_DIR}/assets/libraries.json)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(READ ${list_file} json)
  string(JSON count LENGTH "${json}")
  math(EXPR last "${count} - 1")
  set(rows "")
  foreach(i RANGE ${last})
    string(JSON option ERROR_VARIABLE no_option GET "${json}" ${i} option)
    if(NOT no_option AND NOT ${option})
      continue()
    endif()
    foreach(field name home license purpose)
      string(JSON ${field} GET "${json}" ${i} ${field})
      if(${field} MATCHES "\\)\"")
        message(FATAL_ERROR "${list_file}: entry ${i} field ${field} cannot be embedded")
      endif()
    endforeach()
    string(JSON version ERROR_VARIABLE no_version GET "${json}" ${i} version)
    if(no_version)
      set(version "")
    endif()
    string(JSON kind MEMBER "${json}" ${i} linked 0)
    if(kind STREQUAL "target")
      string(JSON target GET "${json}" ${i} linked target)
      if(NOT TARGET ${target})
        message(FATAL_ERROR "${list_file}: ${name} names the target ${target}, which the build "
          "does not have")
      endif()
      if(NOT version STREQUAL "")
        get_target_property(built_version ${target} TAVRIN_VERSION)
        if(NOT built_version STREQUAL version)
          message(FATAL_ERROR "${list_file}: ${name} says version ${version}, the build has "
            "${built_version}")
        endif()
      endif()
    elseif(kind STREQUAL "package")
      string(JSON package GET "${json}" ${i} linked package)
      find_package(${package} QUIET)
      if(NOT ${package}_FOUND)
        message(FATAL_ERROR "${list_file}: ${name} names the package ${package}, which the "
          "build does not find")
      endif()
    elseif(kind STREQUAL "file")
      string(JSON variable GET "${json}" ${i} linked file)
      if(NOT EXISTS "${${variable}}")
        message(FATAL_ERROR "${list_file}: ${name} names ${variable}, which is not a file")
      endif()
    elseif(NOT kind STREQUAL "shared" AND NOT kind STREQUAL "tool")
      message(FATAL_ERROR "${list_file}: ${name} is linked as '${kind}', which is unknown")
    endif()
    if(NOT version STREQUAL "")
      string(APPEND name " ${version}")
    endif()
    string(APPEND rows
      "    {R\"(${name})\", R\"(${home})\", R\"(${license})\", R\"(${purpose})\"},\n")
  endforeach()
  file(CONFIGURE OUTPUT ${arg_OUTPUT} CONTENT
"// Generated from assets/libraries.json by cmake/Libraries.cmake. Do not edit.
#include \"ui/dialogs/about_libraries.h\"

namespace tavrin::window::detail {

const std::vector<LibraryRow> kLibraries{
${rows}};

}  // namespace tavrin::window::detail
" @ONLY)
endfunction()
