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
file(REMOVE_RECURSE "${OUT}" "${_source}" "${_cooked}")
file(COPY "${SDK}/" DESTINATION "${OUT}")
# The whole content with the revision's files in place, cooked as the game cooks it, so that the
# changed packages reference the rest as before.
file(COPY "${SOURCE}/Content/" DESTINATION "${_source}")
file(COPY "${SOURCE}/Revision2/Content/" DESTINATION "${_source}")
_run("${COOK}" "${_source}" "${_cooked}" --proof "${DIST}/CapabilityProof-Game.json")
file(GLOB_RECURSE _changed RELATIVE "${SOURCE}/Revision2/Content" "${SOURCE}/Revision2/Content/*.json")
foreach(_asset IN LISTS _changed)
  string(REGEX REPLACE "\\.json$" ".uasset" _package "${_asset}")
  get_filename_component(_folder "${OUT}/Content/${_package}" DIRECTORY)
  file(COPY "${_cooked}/${_package}" DESTINATION "${_folder}")
endforeach()
file(COPY "${SOURCE}/Revision2/Config/" DESTINATION "${OUT}/Config")
file(REMOVE_RECURSE "${_source}" "${_cooked}")
file(WRITE "${STAMP}" "staged\n")
