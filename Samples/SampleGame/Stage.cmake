# Stages the sample game as it ships: the engine's Mod-system files with their authoring layout,
# the project (descriptor, configuration, plugin) and its cooked content, with the game's
# capability proof recorded in its Contract; beside it, the editor's form of the content that has
# one (host Blueprints with their graphs), which the game's SDK publishes:
#
#   <DIST>/SampleGameEditor/Content/
#
# and the packages of the Contract's asset policies, for the SDK's Contract description:
#
#   <DIST>/ContractPolicies.json
#
#   cmake -DSOURCE=<Samples/SampleGame> -DDIST=<folder> -DGAME=<game executable> -DCOOK=<cook>
#         -DSTAMP=<file> -P Stage.cmake

set(_engine "${DIST}/Engine/Quorvel")
set(_project "${DIST}/SampleGame")
set(_editor_content "${DIST}/SampleGameEditor/Content")
file(REMOVE_RECURSE "${_engine}" "${_project}/Content" "${_project}/Config" "${_project}/Plugins" "${_project}/Saved" "${_editor_content}")
file(COPY "${SOURCE}/Engine/Quorvel/Config" DESTINATION "${_engine}")
set(_digests "")
foreach(_resource EditorTrimPolicy.json EditorVersionAdapters.json AuthoringCapabilities.json QuorvelAuthoringRedirects.ini)
  file(SHA256 "${_engine}/Config/${_resource}" _digest)
  if(_digests)
    string(APPEND _digests ",")
  endif()
  string(APPEND _digests "\"Config/${_resource}\":\"${_digest}\"")
endforeach()
file(WRITE "${_engine}/AuthoringLayout.json"
  "{\"schemaVersion\":1,\"layout\":\"builtin\",\"resourceRoot\":\"Engine/Quorvel\",\"modules\":[\"QuorvelRuntime\",\"QuorvelUI\",\"QuorvelBridge\",\"QuorvelAuthoring\"],\"resourceSha256\":{${_digests}}}\n")

file(COPY "${SOURCE}/SampleGame.uproject" "${SOURCE}/Config" "${SOURCE}/Plugins" DESTINATION "${_project}")

function(_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${_result}):\n${_out}\n${_err}")
  endif()
endfunction()

# The Contract names the proof of the executable that will run it, so the game proves itself
# once its content exists and the content is cooked again with the proof.
_run("${COOK}" "${SOURCE}/Content" "${_project}/Content" --editor "${_editor_content}")
set(_proof "${DIST}/CapabilityProof-Game.json")
file(REMOVE "${_proof}")
_run("${GAME}" "${_project}/SampleGame.uproject" "-QuorvelCapabilityProof=${_proof}" -QuorvelCapabilityProbeOnly)
_run("${COOK}" "${SOURCE}/Content" "${_project}/Content" --editor "${_editor_content}" --proof "${_proof}" --policies "${DIST}/ContractPolicies.json")
file(REMOVE_RECURSE "${_project}/Saved")
file(WRITE "${STAMP}" "staged\n")
