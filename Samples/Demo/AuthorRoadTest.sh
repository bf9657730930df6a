#!/usr/bin/env bash
# The author's road end to end: the headless Mod editor on the sample SDK saves the Mod's source,
# QuorvelTool builds and exports it into a copy of the sample game's Mods folder, and the game
# verifies and mounts the export and runs the Mod the author made.
#
#   AuthorRoadTest.sh <build folder>
set -euo pipefail

BUILD=$(cd "${1:?usage: AuthorRoadTest.sh <build folder>}" && pwd)
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/AuthorRoad.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
expect() { grep -qF -- "$2" <<<"$1" || fail "missing: $2"; }

cp -r "$BUILD/Samples/Dist/Engine" "$BUILD/Samples/Dist/SampleGame" "$WORK/"
GAME=$WORK/SampleGame
rm -rf "$GAME/Saved" "$GAME/Mods"
mkdir -p "$GAME/Mods"
sed -i "s/^BridgePipeName=.*/BridgePipeName=AuthorRoad-$$/" "$GAME/Config/DefaultGame.ini"
export QUORVEL_PUBLISHER_KEY=$WORK/PublisherKey.pem

author=$(bash "$HERE/AuthorRoad.sh" --build "$BUILD" --work "$WORK/Road" --export "$GAME/Mods/HelloArena.umod" -- -AuthorChangeCheer 2>&1) \
  || { echo "$author"; fail "the scripted author's export failed"; }
echo "$author"
expect "$author" "saved the entry Blueprint /QV_5A3E0000000000000000000000000001/__QuorvelInternal/BP_ModEntry"
expect "$author" "the source package holds the saved entry: "
# The build had the editor bake the Mod: its catalog run selected what the Mod's packages reach.
expect "$author" "the bake selected /QV_5A3E0000000000000000000000000001/__QuorvelInternal/BP_ModEntry"
expect "$author" "the bake selected /QV_5A3E0000000000000000000000000001/Blueprints/BP_HelloBanner"
expect "$author" "the bake selected /QV_5A3E0000000000000000000000000001/__Quorvel/DA_NameMap"
# The author added the socket "Grip" to the game's hero mesh: the editor recorded the mesh as an
# override, and the bake made it a socket patch whose socket carries the runtime name, bound in the
# Mod's name map.
expect "$author" "added the socket Grip on hand_r to /Game/Characters/SKM_Hero.SKM_Hero and saved it; the Mod overrides /Game/Characters/SKM_Hero"
expect "$author" "the bake made /QV_5A3E0000000000000000000000000001/__Quorvel/DA_SocketPatch_e3339786.DA_SocketPatch_e3339786"
# The author rewired the game's host Blueprint: the editor recorded it as an override too, and the
# bake made the change a function patch (Compute's new body and Bonus's new default) under names of
# the host's path.
expect "$author" "rewired Compute of /Game/Blueprints/BP_Host.BP_Host to Sum = Amount + Bonus, set Bonus to 4 and saved it; the Mod overrides /Game/Characters/SKM_Hero, /Game/Blueprints/BP_Host"
expect "$author" "the bake made /QV_5A3E0000000000000000000000000001/__QuorvelFunctions/Patch_e94c5a9b36ede56e.Patch_e94c5a9b36ede56e"
# The author also rewired the host's event On Cheer, which waits on a Delay: the bake made an
# executor for the changed event, which runs it in the game.
expect "$author" "rewired On Cheer of /Game/Blueprints/BP_Host.BP_Host to count Bonus + Bonus after its Delay"
expect "$author" "the bake selected /QV_5A3E0000000000000000000000000001/__QuorvelFunctions/Executor_e94c5a9b36ede56e"
# Before the build, the author ran the rewired host in a world of the editor and kept its results.
expect "$author" "ran it in the editor: Host computes 10 from 6, with 4 out; Host counted 3 cheers, 8 after On Cheer's delay"
read -r kept_sum kept_out kept_cheers kept_later < <(sed -n "s/^   ran it in the editor: Host computes \([0-9-]*\) from 6, with \([0-9-]*\) out; Host counted \([0-9-]*\) cheers, \([0-9-]*\) after On Cheer's delay\$/\1 \2 \3 \4/p" <<<"$author") \
  || fail "the author kept no results of the host"
WS=$WORK/Road/Author/Tool/Workspaces/mod.5a3e0000000000000000000000000001
# The second save changes nothing in the Mod project and asks for one background source save.
expect "$author" "saved it again: the Mod project lists /Game/Blueprints/BP_Host 1 time(s), its SDK project is $WS/SDK/QuorvelSDK.uproject, the Mod project unchanged, 1 source save(s) requested"
# The author changed a cell of the game's item table, whose row struct the editor has from the
# game's module in the SDK: the bake made the change a table patch.
expect "$author" "set the Sword's Count in /Game/Data/DT_Items.DT_Items (row struct /Script/SampleGame.SampleItemRow) to 2 and saved it; the Mod overrides /Game/Characters/SKM_Hero, /Game/Blueprints/BP_Host, /Game/Data/DT_Items"
expect "$author" "the bake made /QV_5A3E0000000000000000000000000001/__QuorvelData/Table_02b6c50cbe7b688b.Table_02b6c50cbe7b688b"
expect "$author" "Export succeeded. ($GAME/Mods/HelloArena.umod"
# The workspace is the one the Mod tool's "prepare" made from the game's SDK file and the source.
MOD=$WS/QV_5A3E0000000000000000000000000001
grep -q '"Content/__QuorvelInternal/BP_ModEntry.uasset"' "$WORK/Road/Author/Library/Hello Arena.umod" || fail "the source package lacks the saved entry"
grep -q '"Content/Blueprints/BP_HelloBanner.json"' "$WORK/Road/Author/Library/Hello Arena.umod" || fail "the source package lost the Mod's banner"
grep -q '__QuorvelInternal/BP_ModEntry.BP_ModEntry_C' "$MOD/project.json" || fail "the export did not make the author's Blueprint the Mod's entry"
[ "$(ls "$GAME/Mods")" = HelloArena.umod ] || fail "the Mods folder holds $(ls "$GAME/Mods")"
BAKED=$WS/SDK/Saved/Quorvel/Build/QV_5A3E0000000000000000000000000001/Bake
GENERATED=$BAKED/QV_5A3E0000000000000000000000000001/Content/__Quorvel
grep -aq 'AddedSockets=((OriginalName=Grip,SocketName=Grip_5a3e0000000000000000000000000001,BoneName=hand_r,' "$GENERATED/DA_SocketPatch_e3339786.uasset" \
  || fail "the baked socket patch does not add Grip under its runtime name"
grep -aqxF $'\tBindings=((Target=/Game/Characters/SKM_Hero.SKM_Hero,Kind=Socket,OriginalName=Grip,RuntimeName=Grip_5a3e0000000000000000000000000001))' "$GENERATED/DA_NameMap.uasset" \
  || fail "the baked name map does not hold the one binding of Grip: $(grep -a 'Bindings=' "$GENERATED/DA_NameMap.uasset")"
grep -q '"nameMapAsset": "/QV_5A3E0000000000000000000000000001/__Quorvel/DA_NameMap.DA_NameMap"' "$BAKED/Out/host-usage.json" || fail "the bake names no name map"
# The Contract publishes the table's cells, so the table patch carries the one the author changed.
grep -aqF 'Cells=((Row=Sword,Field="Count",Signature="int32",Value="2"))' "$BAKED/QV_5A3E0000000000000000000000000001/Content/__QuorvelData/Table_02b6c50cbe7b688b.uasset" \
  || fail "the baked table patch does not hold the one changed cell: $(grep -a 'Cells=' "$BAKED/QV_5A3E0000000000000000000000000001/Content/__QuorvelData/Table_02b6c50cbe7b688b.uasset")"

# The bake's four files, byte for byte: the engine's pretty JSON with tabs and CRLF and no closing
# line break, written here with two spaces for a tab. The generated packages carry the host's hash
# (BP_, Patch_ and Executor_ of BP_Host, Table_ of DT_Items); the stamp names the SDK's Contract.
P=/QV_5A3E0000000000000000000000000001
CONTRACT=$(sed -n 's/.*"contractId":"\([0-9a-f]*\)".*/\1/p' "$WS/SDK/sdk.json")
[ -n "$CONTRACT" ] || fail "the SDK names no Contract"
baked_file() {
  perl -0pe 's/^((?:  )+)/"\t" x (length($1) \/ 2)/gme; s/\n/\r\n/g; s/\r\n\z//' | cmp -s - "$BAKED/Out/$1" \
    || fail "the bake's $1 is not the expected one: $(cat "$BAKED/Out/$1")"
}
baked_file host-usage.json <<EOF
{
  "usedHost": {
    "types": [
      "/Game/Blueprints/BP_Host.BP_Host_C",
      "/Script/Engine.Actor",
      "/Script/Engine.KismetMathLibrary",
      "/Script/Engine.KismetSystemLibrary",
      "/Script/QuorvelRuntime.QuorvelActor",
      "/Script/QuorvelRuntime.QuorvelEntry"
    ],
    "members": [
      {
        "classPath": "/Game/Blueprints/BP_Host.BP_Host_C",
        "name": "OnCheer",
        "kind": "function",
        "signature": "OnCheer(Times:int32:128;)"
      },
      {
        "classPath": "/Game/Blueprints/BP_Host.BP_Host_C",
        "name": "Compute",
        "kind": "function",
        "signature": "Compute(Amount:int32:128;Out:int32:384;Sum:int32:384;)"
      },
      {
        "classPath": "/Game/Blueprints/BP_Host.BP_Host_C",
        "name": "Bonus",
        "kind": "property",
        "signature": "int32"
      },
      {
        "classPath": "/Script/Engine.KismetMathLibrary",
        "name": "Add_IntInt",
        "kind": "function",
        "signature": "Add_IntInt(A:int32:128;B:int32:128;ReturnValue:int32:1408;)"
      },
      {
        "classPath": "/Game/Blueprints/BP_Host.BP_Host_C",
        "name": "Cheers",
        "kind": "property",
        "signature": "int32"
      },
      {
        "classPath": "/Script/Engine.KismetSystemLibrary",
        "name": "Delay",
        "kind": "function",
        "signature": "Delay(WorldContextObject:TObjectPtr<UObject>@/Script/CoreUObject.Object:128;Duration:float:128;LatentInfo:FLatentActionInfo@/Script/Engine.LatentActionInfo:128;)"
      }
    ],
    "assets": [
      "/Game/Blueprints/BP_Host",
      "/Game/Blueprints/BP_HostBase",
      "/Game/Characters/Rig/SK_Hero",
      "/Game/Characters/SKM_Hero",
      "/Game/Data/DT_Items"
    ],
    "maps": [],
    "events": [
      {
        "eventId": "/Game/Blueprints/BP_Host.BP_Host::5a3e0b03000000000000000000000001::None",
        "signature": "86d16261cc0c4c228186e738c9c5e6586249cbf8af37f7d91097bb125c0702c7|Times:int32:128"
      }
    ]
  },
  "requiredCapabilities": [
    "blueprint",
    "data",
    "mesh"
  ],
  "requiredRuntimeModules": [
    "CoreUObject",
    "Engine",
    "QuorvelRuntime",
    "SampleGame"
  ],
  "networkCompatibility": {
    "protocol": 1,
    "replicationSchema": [],
    "replicationDigest": "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"
  },
  "overridePackages": [
    "/Game/Blueprints/BP_Host",
    "/Game/Characters/SKM_Hero",
    "/Game/Data/DT_Items"
  ],
  "mapOverrideGroups": [],
  "socketPatches": [
    {
      "assetPath": "$P/__Quorvel/DA_SocketPatch_e3339786.DA_SocketPatch_e3339786",
      "targetPath": "/Game/Characters/SKM_Hero.SKM_Hero"
    }
  ],
  "functionPatches": [
    {
      "assetPath": "$P/__QuorvelFunctions/Patch_e94c5a9b36ede56e.Patch_e94c5a9b36ede56e",
      "targetClassPath": "/Game/Blueprints/BP_Host.BP_Host_C"
    }
  ],
  "asyncExecutionPatches": [
    {
      "patchAsset": "$P/__QuorvelFunctions/Patch_e94c5a9b36ede56e.Patch_e94c5a9b36ede56e",
      "functionName": "OnCheer",
      "eventId": "/Game/Blueprints/BP_Host.BP_Host::5a3e0b03000000000000000000000001::None",
      "executorClass": "$P/__QuorvelFunctions/Executor_e94c5a9b36ede56e.Executor_e94c5a9b36ede56e_C"
    }
  ],
  "dataPatches": [
    {
      "assetPath": "$P/__QuorvelData/Table_02b6c50cbe7b688b.Table_02b6c50cbe7b688b",
      "targetTablePath": "/Game/Data/DT_Items.DT_Items"
    }
  ],
  "dataPatchTargets": [
    "/Game/Data/DT_Items"
  ],
  "blueprintPatchTargets": [
    "/Game/Blueprints/BP_Host"
  ],
  "nameMapAsset": "$P/__Quorvel/DA_NameMap.DA_NameMap"
}
EOF
baked_file selected-packages.json <<EOF
{
  "packages": [
    "$P/__Quorvel/DA_SocketPatch_e3339786",
    "$P/__QuorvelData/Table_02b6c50cbe7b688b",
    "$P/__QuorvelFunctions/BP_e94c5a9b36ede56e",
    "$P/__QuorvelFunctions/Executor_e94c5a9b36ede56e",
    "$P/__QuorvelFunctions/Patch_e94c5a9b36ede56e",
    "$P/__QuorvelInternal/BP_ModEntry",
    "$P/Blueprints/BP_HelloBanner",
    "$P/__Quorvel/DA_NameMap"
  ],
  "sourceOnlyPackages": [],
  "generatedMapInputs": []
}
EOF
baked_file catalog.json <<EOF
{
  "formatVersion": 1,
  "pluginName": "QV_5A3E0000000000000000000000000001",
  "types": [
    {
      "stableId": "mod.5a3e0000000000000000000000000001::__QuorvelInternal/BP_ModEntry",
      "classPath": "$P/__QuorvelInternal/BP_ModEntry.BP_ModEntry_C",
      "parentClassPath": "/Script/QuorvelRuntime.QuorvelEntry",
      "ancestors": [
        "/Script/QuorvelRuntime.QuorvelEntry",
        "/Script/CoreUObject.Object"
      ],
      "abstract": false,
      "sourceModId": "mod.5a3e0000000000000000000000000001",
      "inherit": false,
      "instantiate": false,
      "queryDerived": false,
      "publishDescendants": false,
      "exposeInstances": false,
      "members": []
    },
    {
      "stableId": "mod.5a3e0000000000000000000000000001::Blueprints/BP_HelloBanner",
      "classPath": "$P/Blueprints/BP_HelloBanner.BP_HelloBanner_C",
      "parentClassPath": "/Script/QuorvelRuntime.QuorvelActor",
      "ancestors": [
        "/Script/QuorvelRuntime.QuorvelActor",
        "/Script/Engine.Actor",
        "/Script/CoreUObject.Object"
      ],
      "abstract": false,
      "sourceModId": "mod.5a3e0000000000000000000000000001",
      "inherit": false,
      "instantiate": false,
      "queryDerived": false,
      "publishDescendants": false,
      "exposeInstances": false,
      "members": []
    }
  ]
}
EOF
baked_file host-stamp.json <<EOF
{
  "hostContract": "$CONTRACT",
  "gameId": "sample.game",
  "apiVersion": 3,
  "engineVersion": "5.0.3-0+",
  "cookProfile": "Win64-Pak-InlineShaders-v1"
}
EOF

game=$("$GAME/Binaries/Linux/SampleGame" "$GAME/SampleGame.uproject" 2>&1) || { echo "$game"; fail "the game failed"; }
expect "$game" "Mod Hello Arena 1.0.0 (mod.5a3e0000000000000000000000000001, HelloArena.umod): mounted"
expect "$game" "Started mod mod.5a3e0000000000000000000000000001"
expect "$game" "Quorvel Actor began: Hello Arena banner (/QV_5A3E0000000000000000000000000001/Blueprints/BP_HelloBanner.BP_HelloBanner_C)"
# The socket the author added to the game's hero mesh reaches the game through the Mod's socket
# patch, under its runtime name; the author's own name stays in the workspace.
expect "$game" "Hero socket Muzzle on hand_r at (12.0, 0.0, 0.0)"
expect "$game" "Hero socket Grip_5a3e0000000000000000000000000001 on hand_r at (6.0, 0.0, 1.0)"
grep -q "Hero socket Grip on " <<<"$game" && fail "the author's socket reached the game under its own name"
# The author's Compute and Bonus, also through ProcessEvent; the game's other functions stay its own.
expect "$game" "Host computes 10 from 6, with 4 out"
expect "$game" "Host greets with 7"
# The host's On Cheer counts at once; after its Delay, which the game's ticks run down, the author's
# body counts the author's Bonus twice through its executor.
expect "$game" "Host counted 3 cheers"
expect "$game" "Host counted 8 cheers after On Cheer's delay"
# The game with the Mod gives what the author kept in the editor.
expect "$game" "Host computes $kept_sum from 6, with $kept_out out"
expect "$game" "Host counted $kept_cheers cheers"
expect "$game" "Host counted $kept_later cheers after On Cheer's delay"
expect "$game" "Item Sword: count 2, weight 3.5, tag Blade, rarity Rare"
# A game without the Mod keeps the host Blueprint and the item table as the game made them.
rm -rf "$GAME/Saved" "$GAME/Mods/HelloArena.umod"
plain=$("$GAME/Binaries/Linux/SampleGame" "$GAME/SampleGame.uproject" 2>&1) || { echo "$plain"; fail "the game without the Mod failed"; }
expect "$plain" "Host computes 6 from 6, with 3 out"
expect "$plain" "Host counted 6 cheers after On Cheer's delay"
expect "$plain" "Item Sword: count 1, weight 3.5, tag Blade, rarity Rare"
# The SDK is bound to the Mod editor build it was staged with: the distribution's own editor opens
# the workspace, and refuses it once its descriptor names another editor build.
EDITOR=$BUILD/Editor/QuorvelAuthoring/Distribution/Engine/Binaries/Win64/UnrealEditor
open_editor() {
  XDG_RUNTIME_DIR=$WORK/Road/Events "$EDITOR" "$1/SDK/QuorvelSDK.uproject" "-QuorvelProject=$2/Mod.qvelproject" "-QuorvelSelectedMod=$3" \
    -QuorvelSDKOffline -QuorvelLauncherSession -ExecCmds=QUIT_EDITOR 2>&1
}
opened=$(open_editor "$WS" "$MOD" mod.5a3e0000000000000000000000000001) || { echo "$opened"; fail "the Mod editor did not open the sample SDK"; }
expect "$opened" "Standalone Mod project QV_5A3E0000000000000000000000000001 mounted from $MOD/Content"

# A new Mod made by the tool's "create" and prepared the same way opens as it is.
export QUORVEL_TOOL_DATA=$WORK/Road/Author/Tool
TOOL=$BUILD/Editor/QuorvelAuthoring/Distribution/Engine/Quorvel/Tools/QuorvelTool/QuorvelTool.exe
created=$("$TOOL" create --sdk "$BUILD/Samples/Dist/SampleGame.qvsdk" --editor-root "$WORK/Road/Mod Editor" --name "New Mod" --author-name Ada) \
  || fail "create failed: $created"
new_source=$(sed -n 's/.*"modProject":"\([^"]*\)".*/\1/p' <<<"$created")
# "create" had the editor seed the new Mod's entry Blueprint into its source.
grep -q '"Content/__QuorvelInternal/BP_ModEntry.uasset"' "$new_source" || fail "the new Mod's source has no seeded entry"
"$TOOL" prepare --sdk "$BUILD/Samples/Dist/SampleGame.qvsdk" --editor-root "$WORK/Road/Mod Editor" --selection-file "$WORK/selection.txt" \
  --mod-file "$new_source" --progress-file "$WORK/progress.json" --timing-report "$WORK/timing.json" >/dev/null || fail "prepare of a new Mod failed"
new_mod=$(dirname "$(sed -n 1p "$WORK/selection.txt")")
new_id=$(sed -n 3p "$WORK/selection.txt")
grep -q '"cacheHit":true' "$WORK/timing.json" || fail "the second prepare did not find the SDK cache"
opened=$(open_editor "$(dirname "$new_mod")" "$new_mod" "$new_id") || { echo "$opened"; fail "the Mod editor did not open the new Mod"; }
expect "$opened" "Standalone Mod project $(basename "$new_mod") mounted from $new_mod/Content"

sed -i 's/"editorBuildId":"[^"]*"/"editorBuildId":"QuorvelModEditor-5.0.3-1"/' "$WS/SDK/sdk.json"
refused=$(open_editor "$WS" "$MOD" mod.5a3e0000000000000000000000000001) || true
expect "$refused" "Quorvel SDK refused: QV4302: SDK and builtin Editor BuildId differ; export the matching SDK"
echo "PASS"
