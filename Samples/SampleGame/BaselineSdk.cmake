# Gives the staged SDK of the sample game its editor baselines and automatic read-only policies, as
# the game's SDK tooling does before it publishes: the pristine SDK is sealed (file inventory and
# receipt), the Mod editor's baselines commandlet runs on it and writes the policy files and index
# into "Resources/Quorvel/SDKPolicyBaselines/" and its description, which is merged into "sdk.json";
# then the SDK is sealed again. What else the editor run leaves in the SDK folder is removed.
#
#   cmake -DSDK=<SDK folder> -DEDITOR=<Mod editor> -DSEAL=<SampleGameSealSdk> -DWORK=<scratch folder>
#         -P BaselineSdk.cmake

cmake_policy(SET CMP0057 NEW)

function(_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${_result}):\n${_out}\n${_err}")
  endif()
endfunction()

set(_description "${WORK}/SampleGameSDK.baselines.json")
file(REMOVE "${_description}")
_run("${SEAL}" "${SDK}")
file(GLOB_RECURSE _before LIST_DIRECTORIES true RELATIVE "${SDK}" "${SDK}/*")
_run("${EDITOR}" "${SDK}/QuorvelSDK.uproject" -run=QuorvelAuthorBaselines -DescribeSDKBaselines "-Out=${_description}")
file(GLOB_RECURSE _after LIST_DIRECTORIES true RELATIVE "${SDK}" "${SDK}/*")
foreach(_path IN LISTS _after)
  if(NOT _path IN_LIST _before AND NOT _path MATCHES "^Resources(/Quorvel(/SDKPolicyBaselines(/.*)?)?)?$" AND EXISTS "${SDK}/${_path}")
    file(REMOVE_RECURSE "${SDK}/${_path}")
  endif()
endforeach()
_run("${SEAL}" "${SDK}" --merge "${_description}")
