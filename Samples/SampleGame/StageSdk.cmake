# Stages the sample game's SDK as the launcher materialises it for the Mod editor, bound to the Mod
# editor distribution it is built with:
#
#   <SDK>/QuorvelSDK.uproject                the SDK project: the game's Mod plugin, the authoring
#                                            module and the game's module
#   <SDK>/sdk.json                           the SDK descriptor: the game, its versions, the
#                                            editor build (id and authoring module SHA-256) it binds
#                                            and its two offline test profiles (Arena and Startup)
#   <SDK>/Config/, Content/, Plugins/        the game's configuration, cooked content (with its
#                                            Contract) and plugin; the content that has an
#                                            editor's form (host Blueprints with their graphs)
#                                            in that form
#   <SDK>/Saved/Quorvel/GamePackages/        the game's cooked form of those packages
#   <SDK>/Saved/Quorvel/Contract/api.json    the Contract's description with the packages of its
#                                            asset policies and the override packages the game
#                                            grants
#   <SDK>/Saved/Quorvel/Contract/sdk-plan.json  the prepared plan: the SDK's automatic read-only
#                                            dependencies, the same as the plan of sdk.json (the
#                                            host Blueprints' base and a source sample mesh)
#   <SDK>/Binaries/Linux/QuorvelSDK          the game program, which the Mod tool's build runs once
#                                            for the game's capability proof
#   <SDK>/Binaries/Win64/libSampleGame.so    the game's module built for the Mod editor: the editor
#                                            loads it with the project, so the game's native types
#                                            (the item table's row struct) load in the editor
#
#   cmake -DDIST=<staged sample game> -DEDITOR_DIST=<Mod editor distribution> -DSOURCE=<Samples/SampleGame>
#         -DGAME_MODULE=<the game's module library> -DSDK=<folder> -DSTAMP=<file> -P StageSdk.cmake

function(_read_json _out _file)
  file(READ "${_file}" _text)
  set(${_out} "${_text}" PARENT_SCOPE)
endfunction()

_read_json(_proof "${DIST}/CapabilityProof-Game.json")
_read_json(_receipt "${EDITOR_DIST}/QuorvelEditor.receipt.json")
_read_json(_contract "${SOURCE}/Content/Quorvel/DA_QuorvelContract.json")
foreach(_key gameId contractId engineVersion cookProfile)
  string(JSON _${_key} GET "${_proof}" ${_key})
endforeach()
string(JSON _build_id GET "${_receipt}" editorBuildId)
string(JSON _module_digests GET "${_receipt}" authoringModuleSha256)
string(JSON _api_version GET "${_contract}" Properties ApiVersion)
file(STRINGS "${DIST}/SampleGame/Config/DefaultGame.ini" _game_version REGEX "^GameVersion=")
string(REGEX REPLACE "^GameVersion=" "" _game_version "${_game_version}")
string(STRIP "${_game_version}" _game_version)
string(REGEX REPLACE "[ \t\r\n]" "" _module_digests "${_module_digests}")

file(REMOVE_RECURSE "${SDK}")
file(MAKE_DIRECTORY "${SDK}/Binaries/Linux" "${SDK}/Saved/Quorvel/Contract")
file(COPY "${DIST}/SampleGame/Config" "${DIST}/SampleGame/Content" "${DIST}/SampleGame/Plugins" DESTINATION "${SDK}")
# Copied file by file: file(COPY) leaves a destination alone when it carries the same time stamp.
file(GLOB_RECURSE _editor_forms RELATIVE "${DIST}/SampleGameEditor/Content" "${DIST}/SampleGameEditor/Content/*")
# The game's own form of each of them goes along, for the Mod tool to pack where a Mod's patch of
# the package keeps the game's.
foreach(_form IN LISTS _editor_forms)
  file(COPY_FILE "${DIST}/SampleGameEditor/Content/${_form}" "${SDK}/Content/${_form}")
  get_filename_component(_folder "${SDK}/Saved/Quorvel/GamePackages/${_form}" DIRECTORY)
  file(MAKE_DIRECTORY "${_folder}")
  file(COPY_FILE "${DIST}/SampleGame/Content/${_form}" "${SDK}/Saved/Quorvel/GamePackages/${_form}")
endforeach()
# The Mod editor carries no game code: the SDK project enables the game's Mod plugin, names the
# authoring module, which only editor runs load, and the game's module, whose library the SDK
# carries for the editor.
file(WRITE "${SDK}/QuorvelSDK.uproject"
  "{\n\t\"FileVersion\": 3,\n\t\"EngineAssociation\": \"5.0\",\n\t\"Description\": \"The Mod SDK of the sample game.\",\n\t\"Modules\": [{\"Name\": \"QuorvelAuthoring\", \"Type\": \"Editor\", \"LoadingPhase\": \"Default\"}, {\"Name\": \"SampleGame\", \"Type\": \"Runtime\", \"LoadingPhase\": \"Default\"}],\n\t\"Plugins\": [{\"Name\": \"Quorvel\", \"Enabled\": true}]\n}\n")
file(MAKE_DIRECTORY "${SDK}/Binaries/Win64")
file(COPY_FILE "${GAME_MODULE}" "${SDK}/Binaries/Win64/libSampleGame.so")
file(COPY "${DIST}/SampleGame/Binaries/Linux/SampleGame" DESTINATION "${SDK}/Binaries/Linux")
file(RENAME "${SDK}/Binaries/Linux/SampleGame" "${SDK}/Binaries/Linux/QuorvelSDK")

_read_json(_policies "${DIST}/ContractPolicies.json")
string(STRIP "${_policies}" _policies)
# The packages the game grants as overrides, as its settings list them: the Contract's description
# lists the same ones, which the Mod editor takes again when it follows an SDK update.
file(STRINGS "${DIST}/SampleGame/Config/DefaultGame.ini" _overrides REGEX "^\\+AllowedOverridePackages=")
set(_allowed "")
foreach(_override IN LISTS _overrides)
  string(REGEX REPLACE "^\\+AllowedOverridePackages=" "" _override "${_override}")
  string(STRIP "${_override}" _override)
  if(_allowed)
    string(APPEND _allowed ",")
  endif()
  string(APPEND _allowed "\"${_override}\"")
endforeach()
file(WRITE "${SDK}/Saved/Quorvel/Contract/api.json"
  "{\"gameId\":\"${_gameId}\",\"contractId\":\"${_contractId}\",\"cookProfile\":\"${_cookProfile}\",\"engineVersion\":\"${_engineVersion}\",\"apiVersion\":${_api_version},\"gameVersion\":\"${_game_version}\",\"allowedOverridePackages\":[${_allowed}],\"assetPolicies\":${_policies}}\n")
set(_plan "[\"/Game/Blueprints/BP_HostBase\",\"/Game/SourceSamples/SM_Source\"]")
file(WRITE "${SDK}/Saved/Quorvel/Contract/sdk-plan.json" "{\"automaticReadOnlyPackages\":${_plan}}\n")
file(WRITE "${SDK}/sdk.json"
  "{\"formatVersion\":2,\"gameId\":\"${_gameId}\",\"gameDisplayName\":\"Sample Game\",\"gameVersion\":\"${_game_version}\",\"engineVersion\":\"${_engineVersion}\",\"editorBuildId\":\"${_build_id}\",\"authoringModuleSha256\":${_module_digests},\"projectModules\":[\"SampleGame\"],\"testProfiles\":[{\"id\":\"arena\",\"entryMap\":\"/Game/Maps/Arena\",\"gameInstance\":\"/Script/Engine.GameInstance\",\"gameMode\":\"/Script/Engine.GameModeBase\"},{\"id\":\"startup\",\"entryMap\":\"/Game/Maps/Startup\",\"gameInstance\":\"/Script/Engine.GameInstance\",\"gameMode\":\"/Script/Engine.GameModeBase\"}],\"defaultTestProfile\":\"arena\",\"plan\":{\"automaticReadOnlyPackages\":${_plan}}}\n")
file(WRITE "${STAMP}" "staged\n")
