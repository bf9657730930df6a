# add_reflection(<target> <header dirs...> [PACKAGE <Module>])
#
# Runs the header tool over every header below the given folders that declares reflected types
# (UCLASS, USTRUCT, UENUM, UINTERFACE or a dynamic delegate). Each such header gets
# <Header>.generated.h and <Header>.gen.cpp in the build tree; the sources are compiled into the
# target and the generated folder is on its include path. The types live in the script package
# "/Script/<Module>" (the target name unless PACKAGE is given).

include_guard(GLOBAL)

function(add_reflection _target)
  cmake_parse_arguments(ARG "" "PACKAGE" "" ${ARGN})
  # A test executable the preset does not build (see QUORVEL_TESTS) needs no code.
  if(NOT TARGET ${_target})
    return()
  endif()
  set(_package "${_target}")
  if(ARG_PACKAGE)
    set(_package "${ARG_PACKAGE}")
  endif()
  set(_headers)
  foreach(_dir IN LISTS ARG_UNPARSED_ARGUMENTS)
    file(GLOB_RECURSE _found CONFIGURE_DEPENDS "${_dir}/*.h")
    list(SORT _found)
    foreach(_header IN LISTS _found)
      file(STRINGS "${_header}" _hits REGEX "^[ \t]*(UCLASS|USTRUCT|UENUM|UINTERFACE|DECLARE_DYNAMIC_[A-Za-z_]*)[ \t]*\\(")
      if(_hits)
        list(APPEND _headers "${_header}")
      endif()
    endforeach()
  endforeach()
  if(NOT _headers)
    return()
  endif()
  set(_out "${CMAKE_CURRENT_BINARY_DIR}/Reflection/${_target}")
  file(MAKE_DIRECTORY "${_out}")
  set(_outputs)
  set(_sources)
  foreach(_header IN LISTS _headers)
    get_filename_component(_name "${_header}" NAME_WE)
    list(APPEND _outputs "${_out}/${_name}.generated.h" "${_out}/${_name}.gen.cpp")
    list(APPEND _sources "${_out}/${_name}.gen.cpp")
  endforeach()
  add_custom_command(
    OUTPUT ${_outputs}
    COMMAND HeaderTool "/Script/${_package}" "${_out}" ${_headers}
    DEPENDS HeaderTool ${_headers}
    COMMENT "Generating reflection code for ${_target}"
    VERBATIM)
  target_sources(${_target} PRIVATE ${_sources})
  target_include_directories(${_target} PUBLIC "${_out}")
endfunction()
