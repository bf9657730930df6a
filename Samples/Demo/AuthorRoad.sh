#!/usr/bin/env bash
# The author's road: a Mod workspace on the sample game's SDK, opened by the headless Mod editor
# with a scripted author, who makes and saves the Mod's entry Blueprint (the background source save
# carries it into the source package), adds a socket to the game's hero mesh, rewires the game's
# host Blueprint and changes a cell of its item table (the editor records each as the Mod's
# override) and exports the Mod with "Build and export..." into a game's Mods folder. QuorvelTool does the source save, the build (which has the editor bake the Mod in a
# copy of the workspace) and the export.
#
#   AuthorRoad.sh --build <build folder> --work <scratch folder> --export <.umod to write>
#                 [--author <editor program>] [--mod <sample Mod>] [--sdk <SDK file>] [--source <.umod>]
#                 [--edit <command>] [-- <editor arguments>...]
#
# The Mod is the sample Hello Arena (or the sample Mod that --mod names, a folder of Samples/Mods),
# whose entry the author makes anew in the editor, or the editable Mod source that --source names
# (for instance one of "create" or "translations create"). Prints the
# author's steps; the exit code is the editor's (0 when the export succeeded). --author runs another
# scripted author (default: the build's ScriptedAuthor) in the same workspace; --sdk prepares the
# workspace from another SDK file than the build's sample SDK, which the workspace then follows;
# --edit runs a command with the prepared Mod's plugin folder as its argument before the editor
# opens, as a user who edits the workspace's files outside the editor; arguments after "--" go to
# the editor as they are.
set -euo pipefail

SAMPLES=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD="" WORK="" EXPORT="" AUTHOR="" SDK_FILE="" GIVEN_SOURCE="" EDIT="" MOD=HelloArena
EDITOR_ARGS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD=${2:?--build needs a folder}; shift 2 ;;
    --work) WORK=${2:?--work needs a folder}; shift 2 ;;
    --export) EXPORT=${2:?--export needs a file}; shift 2 ;;
    --author) AUTHOR=${2:?--author needs a program}; shift 2 ;;
    --sdk) SDK_FILE=${2:?--sdk needs a file}; shift 2 ;;
    --mod) MOD=${2:?--mod needs a sample Mod}; shift 2 ;;
    --source) GIVEN_SOURCE=${2:?--source needs a file}; shift 2 ;;
    --edit) EDIT=${2:?--edit needs a command}; shift 2 ;;
    --) shift; EDITOR_ARGS=("$@"); break ;;
    *) echo "usage: AuthorRoad.sh --build <build folder> --work <folder> --export <file> [--author <program>] [--mod <sample Mod>] [--sdk <file>] [--source <file>] [--edit <command>] [-- <editor arguments>]" >&2; exit 2 ;;
  esac
done
[ -n "$BUILD" ] && [ -n "$WORK" ] && [ -n "$EXPORT" ] || { echo "AuthorRoad.sh: --build, --work and --export are required" >&2; exit 2; }
BUILD=$(cd "$BUILD" && pwd)
AUTHOR=${AUTHOR:-$BUILD/Samples/Demo/ScriptedAuthor}

rm -rf "$WORK"
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)

# The Mod editor distribution, its editor program replaced by the one with the scripted author.
EDITOR_DIST="$WORK/Mod Editor"
cp -r "$BUILD/Editor/QuorvelAuthoring/Distribution" "$EDITOR_DIST"
cp "$AUTHOR" "$EDITOR_DIST/Engine/Binaries/Win64/UnrealEditor"

# The Mod's editable source package: the sample's descriptor and content without the entry (the
# author makes it), as a source that the Mod tool saved. The tool's "prepare" makes the workspace
# from the game's SDK file and this source, as the launcher has it do: the SDK workspace with its
# workspace file, and the Mod's plugin folder with its project, descriptor (bound to the SDK's
# Contract), manifest template, content and source state.
[ -f "$SAMPLES/Mods/$MOD/project.json" ] || { echo "AuthorRoad.sh: no sample Mod $MOD" >&2; exit 2; }
source_project=$SAMPLES/Mods/$MOD/project.json
field() { sed -n "s/.*\"$1\": *\"\([^\"]*\)\".*/\1/p" "$2" | head -1; }
[ -z "$GIVEN_SOURCE" ] || source_project=$GIVEN_SOURCE
id=$(field id "$source_project")
name=$(field name "$source_project")
SDK_FILE=${SDK_FILE:-$BUILD/Samples/Dist/SampleGame.qvsdk}
game_id=$(sed -n 's/.*"gameId":"\([^"]*\)".*/\1/p' "$BUILD/Samples/Dist/SampleGameSDK/sdk.json")
LIBRARY=$WORK/Author/Library
SOURCE="$LIBRARY/$name.umod"
mkdir -p "$LIBRARY"
if [ -n "$GIVEN_SOURCE" ]; then
  cp "$GIVEN_SOURCE" "$SOURCE"
else
  json_text() { sed -e 's/\\/\\\\/g' -e 's/"/\\"/g' -e 's/\t/\\t/g' -e 's/\r/\\r/g' "$1" | sed -e ':a' -e 'N' -e '$!ba' -e 's/\n/\\n/g' | tr -d '\n'; printf '\\n'; }
  {
    printf '{"formatVersion": 2, "editableSource": true, "id": "%s", "pluginName": "%s", "name": "%s", "gameId": "%s", "modType": "content", "workspaceFiles": {' \
      "$id" "$(field namespace "$source_project")" "$name" "$game_id"
    printf '"project.json": "%s"' "$(json_text "$source_project")"
    (cd "$SAMPLES/Mods/$MOD" && { [ ! -d Content ] || find Content -type f ! -name BP_ModEntry.json; } | LC_ALL=C sort) | while IFS= read -r file; do
      printf ', "%s": "%s"' "$file" "$(json_text "$SAMPLES/Mods/$MOD/$file")"
    done
    printf '}}\n'
  } >"$SOURCE"
fi

export QUORVEL_TOOL_DATA=$WORK/Author/Tool
TOOL="$EDITOR_DIST/Engine/Quorvel/Tools/QuorvelTool/QuorvelTool.exe"
"$TOOL" prepare --sdk "$SDK_FILE" --editor-root "$EDITOR_DIST" --selection-file "$WORK/selection.txt" \
  --game-root "$(dirname "$(dirname "$EXPORT")")" --mod-file "$SOURCE" --progress-file "$WORK/progress.json" \
  --timing-report "$WORK/timing.json" >"$WORK/prepare.log" 2>&1 || { cat "$WORK/prepare.log" >&2; exit 1; }
MOD_PROJECT=$(sed -n 1p "$WORK/selection.txt")
SDK_PROJECT=$(sed -n 2p "$WORK/selection.txt")
plugin=$(basename "$(dirname "$MOD_PROJECT")")
[ -z "$EDIT" ] || $EDIT "$(dirname "$MOD_PROJECT")"

# The editor's named events live in a folder of this run, so no other editor of the user sees them.
export XDG_RUNTIME_DIR=$WORK/Events
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
status=0
started=${EPOCHREALTIME/./}
# Hello Arena's entry starts its banner, Arena Gear's its gear rack.
startup=()
case "$MOD" in
  HelloArena) startup=("-AuthorStartupActor=/$plugin/Blueprints/BP_HelloBanner.BP_HelloBanner_C") ;;
  ArenaGear) startup=("-AuthorStartupActor=/$plugin/Blueprints/BP_GearRack.BP_GearRack_C") ;;
esac
"$EDITOR_DIST/Engine/Binaries/Win64/UnrealEditor" "$SDK_PROJECT" "-QuorvelProject=$MOD_PROJECT" "-QuorvelSelectedMod=$id" \
  -QuorvelSDKOffline -QuorvelLauncherSession "-AuthorExport=$EXPORT" ${startup[@]+"${startup[@]}"} \
  ${EDITOR_ARGS[@]+"${EDITOR_ARGS[@]}"} >"$WORK/editor.log" 2>&1 || status=$?
ended=${EPOCHREALTIME/./}
grep '^Author: ' "$WORK/editor.log" | sed 's/^Author: /   /' || true
# What the build's bake stage took into the Mod: the packages the editor's catalog run selected
# and the patch assets it made of the author's changes to the game's content.
baked="$(dirname "$SDK_PROJECT")/Saved/Quorvel/Build/$plugin/Bake/Out"
if [ -f "$baked/selected-packages.json" ]; then
  sed -n '/"packages"/,/]/s/^[[:space:]]*"\(\/[^"]*\)".*/   the bake selected \1/p' "$baked/selected-packages.json"
  sed -n 's/.*"assetPath": *"\([^"]*\)".*/   the bake made \1/p' "$baked/host-usage.json"
fi
# The editor's notifications count the seconds of its own (virtual) clock, which its loop advances
# by a fixed step per frame; the wall-clock time of the run is this.
printf '   the headless editor ran for %.1f s\n' "$(( ended - started ))e-6"
if [ "$status" != 0 ]; then
  echo "   the editor ended with $status; its log: $WORK/editor.log"
  grep -E 'Error|QV[0-9]{4}' "$WORK/editor.log" | head -20 | sed 's/^/   | /' || true
fi
exit "$status"
