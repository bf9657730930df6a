#!/usr/bin/env bash
# Source capture end to end. The test build's snapshot commandlet, in the headless editor, writes
# the source records of the SDK's source samples: once in the SDK's content as the SDK's maker
# opens it (English), once in a Mod workspace that the Mod tool prepared from the SDK file
# (Simplified Chinese, the packages loaded in the other order). The two are the same bytes. Then
# the samples are edited (SampleGameSourceAssets --edit) and each edit changes exactly the records
# it should: a source edit its domain, editor bookkeeping nothing.
#
#   AdapterSnapshotTest.sh <build folder>
set -euo pipefail

BUILD=$(cd "${1:?usage: AdapterSnapshotTest.sh <build folder>}" && pwd)
SAMPLES=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/AdapterSnapshot.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

EDITOR=$BUILD/Editors/QuorvelAdapterSnapshotEditor/Engine/Binaries/Win64/UnrealEditor
ASSETS=$BUILD/Samples/SampleGame/SampleGameSourceAssets
SDK=$BUILD/Samples/Dist/SampleGameSDK
NAMES=(ABP_Source AS_Source BB_Source BB_SourceParent CR_Source LS_Source M_Source SC_Source SKM_Source SM_Source SW_Source T_SourcePNG T_SourceRaw
  WBP_Source)
packages=$(printf '/Game/SourceSamples/%s,' "${NAMES[@]}")
packages=${packages%,}
reversed=$(printf '%s\n' "${NAMES[@]}" | tac | sed 's|^|/Game/SourceSamples/|' | paste -sd,)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The SDK's content as its maker opens it: the game's plugin, no Mod and no authoring module.
maker_project() {
  mkdir -p "$1"
  cp -r "$SDK/Config" "$SDK/Content" "$SDK/Plugins" "$1/"
  printf '{"FileVersion": 3, "EngineAssociation": "5.0", "Plugins": [{"Name": "Quorvel", "Enabled": true}]}\n' >"$1/QuorvelSDK.uproject"
}

# snapshot <editor> <project> <out> <packages> [editor arguments...]
snapshot() {
  local editor=$1 project=$2 out=$3 list=$4
  shift 4
  if ! "$editor" "$project" -run=QuorvelAdapterSnapshot "-Packages=$list" "-Out=$out" "$@" >"$out.log" 2>&1; then
    cat "$out.log"
    fail "the snapshot commandlet failed for $project"
    return 1
  fi
}

# The record lines of one package, as "<path> <value>".
records() { grep -F "\"package\":\"/Game/SourceSamples/$2\"" "$1" | sed 's/.*"path":"\([^"]*\)".*"value":"\([^"]*\)".*/\1 \2/' || true; }

# changed <before> <after> <asset>: the record paths whose value differs, or that one side lacks.
changed() { diff <(records "$1" "$3") <(records "$2" "$3") | sed -n 's/^[<>] \([^ ]*\) .*/\1/p' | LC_ALL=C sort -u | paste -sd' ' || true; }

# The Mod editor distribution with the snapshot commandlet's editor in place of its own.
EDITOR_DIST="$WORK/Mod Editor"
cp -r "$BUILD/Editor/QuorvelAuthoring/Distribution" "$EDITOR_DIST"
cp "$EDITOR" "$EDITOR_DIST/Engine/Binaries/Win64/UnrealEditor"
EDITOR="$EDITOR_DIST/Engine/Binaries/Win64/UnrealEditor"

maker_project "$WORK/Maker"
snapshot "$EDITOR" "$WORK/Maker/QuorvelSDK.uproject" "$WORK/en.json" "$packages" -culture=en || exit 1
if grep -q '"error"' "$WORK/en.json"; then
  grep '"error"' "$WORK/en.json"
  fail "a sample has no records"
fi
echo "the SDK's maker (en): $(grep -c '"path"' "$WORK/en.json") records of ${#NAMES[@]} source samples"
# Each sample's adapter, by the built-in table's names.
declare -A ADAPTER=([ABP_Source]=animation [AS_Source]=animation [BB_Source]=ai [BB_SourceParent]=ai [CR_Source]=control-rig [LS_Source]=sequencer
  [M_Source]=material [SC_Source]=audio [SKM_Source]=mesh [SM_Source]=mesh [SW_Source]=audio [T_SourcePNG]=material [T_SourceRaw]=material
  [WBP_Source]=blueprint)
for name in "${NAMES[@]}"; do
  got=$(records "$WORK/en.json" "$name" | sed -n 's/^\$Semantic\.Adapter //p')
  [ "$got" = "${ADAPTER[$name]}" ] || fail "$name has the adapter '$got', expected '${ADAPTER[$name]}'"
done

# A Mod workspace of the sample SDK, prepared by the Mod tool as the launcher has it (the source
# is Hello Arena's), opened by the same editor.
source_project=$SAMPLES/Mods/HelloArena/project.json
field() { sed -n "s/.*\"$1\": *\"\([^\"]*\)\".*/\1/p" "$2" | head -1; }
id=$(field id "$source_project")
game_id=$(sed -n 's/.*"gameId":"\([^"]*\)".*/\1/p' "$SDK/sdk.json")
json_text() { sed -e 's/\\/\\\\/g' -e 's/"/\\"/g' -e 's/\t/\\t/g' -e 's/\r/\\r/g' "$1" | sed -e ':a' -e 'N' -e '$!ba' -e 's/\n/\\n/g' | tr -d '\n'; printf '\\n'; }
mkdir -p "$WORK/Library"
SOURCE="$WORK/Library/$(field name "$source_project").umod"
{
  printf '{"formatVersion": 2, "editableSource": true, "id": "%s", "pluginName": "%s", "name": "%s", "gameId": "%s", "modType": "content", "workspaceFiles": {' \
    "$id" "$(field namespace "$source_project")" "$(field name "$source_project")" "$game_id"
  printf '"project.json": "%s"' "$(json_text "$source_project")"
  (cd "$SAMPLES/Mods/HelloArena" && find Content -type f | LC_ALL=C sort) | while IFS= read -r file; do
    printf ', "%s": "%s"' "$file" "$(json_text "$SAMPLES/Mods/HelloArena/$file")"
  done
  printf '}}\n'
} >"$SOURCE"
export QUORVEL_TOOL_DATA=$WORK/Tool
"$EDITOR_DIST/Engine/Quorvel/Tools/QuorvelTool/QuorvelTool.exe" prepare --sdk "$BUILD/Samples/Dist/SampleGame.qvsdk" --editor-root "$EDITOR_DIST" \
  --selection-file "$WORK/selection.txt" --mod-file "$SOURCE" --progress-file "$WORK/progress.json" --timing-report "$WORK/timing.json" \
  >"$WORK/prepare.log" 2>&1 || { cat "$WORK/prepare.log"; echo "FAIL: the Mod tool cannot prepare the workspace"; exit 1; }
MOD_PROJECT=$(sed -n 1p "$WORK/selection.txt")
SDK_PROJECT=$(sed -n 2p "$WORK/selection.txt")
export XDG_RUNTIME_DIR=$WORK/Events
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
snapshot "$EDITOR" "$SDK_PROJECT" "$WORK/zh-Hans.json" "$reversed" -culture=zh-Hans \
  "-QuorvelProject=$MOD_PROJECT" "-QuorvelSelectedMod=$id" -QuorvelSDKOffline -Unattended || exit 1
if cmp -s "$WORK/en.json" "$WORK/zh-Hans.json"; then
  echo "the Mod workspace (zh-Hans, the other loading order): the same bytes"
else
  diff "$WORK/en.json" "$WORK/zh-Hans.json" | head -20
  fail "the Mod workspace's records differ from the SDK maker's"
fi

# The trace of a texture's pixel source, asked for by its path in another case: one line.
upper=$(echo "/Game/SourceSamples/T_SourcePNG.T_SourcePNG" | tr '[:lower:]' '[:upper:]')
QUORVEL_TRACE_TEXTURE_SOURCE=$upper snapshot "$EDITOR" "$WORK/Maker/QuorvelSDK.uproject" "$WORK/trace.json" /Game/SourceSamples/T_SourcePNG -culture=en || exit 1
trace_lines=$(grep -c 'Quorvel TextureSource trace: object=/Game/SourceSamples/T_SourcePNG.T_SourcePNG ' "$WORK/trace.json.log" || true)
echo "the texture trace for $upper: $trace_lines line(s)"
[ "$trace_lines" = 1 ] || { cat "$WORK/trace.json.log"; fail "the texture source trace wrote $trace_lines lines, not 1"; }

# Each edit set against the records it must change, asset by asset ("-": none).
declare -A EXPECTED=(
  [domains:ABP_Source]='$Semantic.Graphs'
  [domains:AS_Source]='$Semantic.AnimationData'
  [domains:BB_Source]='$Semantic.BlackboardKey.Alert'
  [domains:BB_SourceParent]='-'
  [domains:CR_Source]='$Semantic.RigHierarchy'
  [domains:LS_Source]='$Semantic.Sequence'
  [domains:M_Source]='$Semantic.Graphs'
  [domains:SC_Source]='$Semantic.Graphs'
  [domains:SKM_Source]='$Semantic.Geometry'
  [domains:SM_Source]='$Semantic.Geometry'
  [domains:SW_Source]='$Semantic.Audio'
  [domains:T_SourcePNG]='$Semantic.Pixels'
  [domains:T_SourceRaw]='$Semantic.Pixels'
  [domains:WBP_Source]='$Semantic.WidgetDeclarations $Semantic.WidgetTree'
  [rename:CR_Source]='$Semantic.RigElements $Semantic.RigHierarchy'
)
# The samples each set edits: their package files must differ from the SDK's.
declare -A EDITED=(
  [domains]="${NAMES[*]/BB_SourceParent}"
  [bookkeeping]="AS_Source CR_Source LS_Source M_Source SKM_Source SM_Source SW_Source T_SourcePNG T_SourceRaw"
  [rename]="CR_Source"
)
for set in domains bookkeeping rename; do
  mkdir -p "$WORK/Edit-$set"
  cp -r "$WORK/Maker/Config" "$WORK/Maker/Content" "$WORK/Maker/Plugins" "$WORK/Maker/QuorvelSDK.uproject" "$WORK/Edit-$set/"
  "$ASSETS" "$WORK/Edit-$set/Content" --edit "$set" >"$WORK/Edit-$set.log" 2>&1 || { cat "$WORK/Edit-$set.log"; fail "the $set edits cannot be made"; continue; }
  for name in ${EDITED[$set]}; do
    cmp -s "$WORK/Maker/Content/SourceSamples/$name.uasset" "$WORK/Edit-$set/Content/SourceSamples/$name.uasset" && fail "$set: $name was not edited"
  done
  snapshot "$EDITOR" "$WORK/Edit-$set/QuorvelSDK.uproject" "$WORK/$set.json" "$packages" -culture=en || continue
  for name in "${NAMES[@]}"; do
    got=$(changed "$WORK/en.json" "$WORK/$set.json" "$name")
    want=${EXPECTED[$set:$name]:--}
    [ "$want" = - ] && want=""
    if [ "$got" = "$want" ]; then
      echo "   $set: $name changes ${got:-nothing}"
    else
      fail "$set: $name changes '${got}', expected '${want}'"
    fi
  done
done

if [ "$failures" != 0 ]; then
  echo "FAIL: $failures failure(s); work folder kept at $WORK"
  trap - EXIT
  exit 1
fi
echo "PASS"
