# Stages the Mod editor distribution that the authoring module checks at start-up:
#
#   <DIST>/Engine/Quorvel/Config/...                   the distribution's configuration
#   <DIST>/Engine/Quorvel/AuthoringLayout.json         the layout with the SHA-256 of each file
#   <DIST>/Engine/Quorvel/Tools/QuorvelTool/QuorvelTool.exe   the outside tool
#   <DIST>/Engine/Binaries/Win64/UnrealEditor          the headless editor
#   <DIST>/Engine/Binaries/Win64/UnrealEditor.modules  the engine's module list (build id, files)
#   <DIST>/Engine/Binaries/Win64/UnrealEditor-*.dll    the built-in authoring modules' files
#   <DIST>/Engine/Content/Localization/Editor/<culture>/Editor.locres   the editor's languages
#   <DIST>/QuorvelEditor.receipt.json                  the editor receipt naming their SHA-256
#
#   cmake -DSOURCE=<Distribution> -DDIST=<folder> -DTOOL=<tool> -DEDITOR=<headless editor> -P StageDistribution.cmake

set(_quorvel "${DIST}/Engine/Quorvel")
set(_binaries "${DIST}/Engine/Binaries/Win64")
file(REMOVE_RECURSE "${_quorvel}" "${_binaries}")
file(MAKE_DIRECTORY "${_quorvel}/Tools/QuorvelTool" "${_binaries}")
file(COPY "${SOURCE}/Engine/Quorvel/Config" DESTINATION "${_quorvel}")

set(_digests "")
foreach(_resource EditorTrimPolicy.json EditorVersionAdapters.json AuthoringCapabilities.json QuorvelAuthoringRedirects.ini)
  file(SHA256 "${_quorvel}/Config/${_resource}" _digest)
  if(_digests)
    string(APPEND _digests ",")
  endif()
  string(APPEND _digests "\"Config/${_resource}\":\"${_digest}\"")
endforeach()

# Copies keep the executable permission; the tool keeps its Windows name.
file(COPY "${TOOL}" DESTINATION "${_quorvel}/Tools/QuorvelTool")
get_filename_component(_tool_name "${TOOL}" NAME)
file(RENAME "${_quorvel}/Tools/QuorvelTool/${_tool_name}" "${_quorvel}/Tools/QuorvelTool/QuorvelTool.exe")
# The headless editor runs from the distribution, so the engine folder is the staged one.
file(COPY "${EDITOR}" DESTINATION "${_binaries}")

# The built-in modules are linked into the editor program here; each gets a module file of its own
# so that the receipt and the module list name real, stable files.
set(_build_id "QuorvelModEditor-5.0.3-0")
set(_modules "")
set(_module_digests "")
foreach(_module QuorvelRuntime QuorvelUI QuorvelBridge QuorvelAuthoring)
  set(_file "UnrealEditor-${_module}.dll")
  file(WRITE "${_binaries}/${_file}" "${_module} ${_build_id}\n")
  file(SHA256 "${_binaries}/${_file}" _digest)
  if(_modules)
    string(APPEND _modules ",")
    string(APPEND _module_digests ",")
  endif()
  string(APPEND _modules "\"${_module}\":\"${_file}\"")
  string(APPEND _module_digests "\"${_module}\":\"${_digest}\"")
endforeach()
file(WRITE "${_binaries}/UnrealEditor.modules" "{\"BuildId\":\"${_build_id}\",\"Modules\":{${_modules}}}\n")
file(WRITE "${DIST}/QuorvelEditor.receipt.json"
  "{\"editorBuildId\":\"${_build_id}\",\"engineBuild\":\"5.0.3-0\",\"gameEngineSeries\":\"5.0\",\"authoringModuleSha256\":{${_module_digests}}}\n")

# The editor's own localizations, English and Simplified Chinese, which make them installed editor
# languages; their entries come from the modules' text tables at run time.
foreach(_culture en zh-Hans)
  file(WRITE "${DIST}/Engine/Content/Localization/Editor/${_culture}/Editor.locres" "LocRes 1\n")
endforeach()

# Written last: its presence marks a complete distribution.
file(WRITE "${_quorvel}/AuthoringLayout.json"
  "{\"schemaVersion\":1,\"layout\":\"builtin\",\"resourceRoot\":\"Engine/Quorvel\",\"modules\":[\"QuorvelRuntime\",\"QuorvelUI\",\"QuorvelBridge\",\"QuorvelAuthoring\"],\"resourceSha256\":{${_digests}}}\n")
