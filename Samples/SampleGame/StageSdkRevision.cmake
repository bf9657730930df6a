# Stages the sample game's SDK as the game republishes it in its second revision: the SDK of the
# first revision with the changes of Revision2/ (a crate whose lid socket moved, a hero whose muzzle
# socket moved, and an input mapping the first revision did not have). Only the packages that
# Revision2/Content changes are cooked anew; every other file stays as the first revision has it.
#
#   cmake -DDIST=<staged sample game> -DSOURCE=<Samples/SampleGame> -DSDK=<first revision's SDK>
#         -DCOOK=<cook> -DOUT=<SDK folder to write> -DSTAMP=<file> -P StageSdkRevision.cmake

function(_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${_result}):\n${_out}\n${_err}")
  endif()
endfunction()

set(_source "${OUT}.content")
set(_cooked "${OUT}.cooked")
set(_editor "${OUT}.editor")
file(REMOVE_RECURSE "${OUT}" "${_source}" "${_cooked}" "${_editor}")
file(COPY "${SDK}/" DESTINATION "${OUT}")
# The whole content with the revision's files in place, cooked as the game cooks it, so that the
# changed packages reference the rest as before.
file(COPY "${SOURCE}/Content/" DESTINATION "${_source}")
# Copied file by file: file(COPY) leaves a destination alone when it carries the same time stamp,
# and a fresh checkout gives both revisions' files the same one.
function(_overlay _from _to)
  file(GLOB_RECURSE _files RELATIVE "${_from}" "${_from}/*")
  foreach(_file IN LISTS _files)
    get_filename_component(_folder "${_to}/${_file}" DIRECTORY)
    file(MAKE_DIRECTORY "${_folder}")
    file(COPY_FILE "${_from}/${_file}" "${_to}/${_file}")
  endforeach()
endfunction()
_overlay("${SOURCE}/Revision2/Content" "${_source}")
_run("${COOK}" "${_source}" "${_cooked}" --editor "${_editor}" --proof "${DIST}/CapabilityProof-Game.json")
file(GLOB_RECURSE _changed RELATIVE "${SOURCE}/Revision2/Content" "${SOURCE}/Revision2/Content/*.json")
foreach(_asset IN LISTS _changed)
  string(REGEX REPLACE "\\.json$" ".uasset" _package "${_asset}")
  file(COPY_FILE "${_cooked}/${_package}" "${OUT}/Content/${_package}")
endforeach()
_overlay("${SOURCE}/Revision2/Config" "${OUT}/Config")
file(REMOVE_RECURSE "${_source}" "${_cooked}" "${_editor}")
file(WRITE "${STAMP}" "staged\n")
