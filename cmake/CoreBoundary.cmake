# The core (reading, scene building, export) must stay usable without Qt: the
# command-line tool and the workers depend on that. Fail the configure step if a core
# target links Qt, and fail the build's boundary test if a core file includes a Qt header.
function(tavrin_check_core_boundary)
  foreach(target IN LISTS ARGN)
    get_target_property(libs ${target} LINK_LIBRARIES)
    foreach(lib IN LISTS libs)
      if(lib MATCHES "Qt[0-9]*::|^Qt[0-9]")
        message(FATAL_ERROR "Core target ${target} links ${lib}; the core must not depend on Qt")
      endif()
    endforeach()
  endforeach()
endfunction()

# The core must never include Qt; this test catches a header slipping into one of the
# core's folders even where the link check above cannot see it.
function(tavrin_add_core_include_test)
  list(JOIN ARGN " " folders)
  add_test(NAME core_includes_no_qt
    COMMAND sh -c "! grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"](Q[A-Za-z]|qt)' ${folders}"
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
endfunction()
