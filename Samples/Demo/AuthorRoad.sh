#!/usr/bin/env bash
# The author's road: a Mod workspace on the sample game's SDK, opened by the headless Mod editor
# with a scripted author, who makes and saves the Mod's entry Blueprint (the background source save
# carries it into the source package) and exports the Mod with "Build and export..." into a game's
# Mods folder. QuorvelTool does the source save, the build and the export.
#
#   AuthorRoad.sh --build <build folder> --work <scratch folder> --export <.umod to write>
#                 [--author <editor program>]
#
# The Mod is the sample Hello Arena, whose entry the author makes anew in the editor. Prints the
# author's steps; the exit code is the editor's (0 when the export succeeded). --author runs another
# scripted author (default: the build's ScriptedAuthor) in the same workspace.
set -euo pipefail

SAMPLES=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD="" WORK="" EXPORT="" AUTHOR=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD=${2:?--build needs a folder}; shift 2 ;;
    --work) WORK=${2:?--work needs a folder}; shift 2 ;;
    --export) EXPORT=${2:?--export needs a file}; shift 2 ;;
    --author) AUTHOR=${2:?--author needs a program}; shift 2 ;;
    *) echo "usage: AuthorRoad.sh --build <build folder> --work <folder> --export <file> [--author <program>]" >&2; exit 2 ;;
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

# The Mod: the sample's source manifest with the identity of the SDK's game, its content without
# the entry (the author makes it), and the workspace files the launcher writes.
source_project=$SAMPLES/Mods/HelloArena/project.json
field() { sed -n "s/.*\"$1\": *\"\([^\"]*\)\".*/\1/p" "$2" | head -1; }
id=$(field id "$source_project")
plugin=$(field namespace "$source_project")
name=$(field name "$source_project")
SDK=$WORK/Author/SDK
MOD="$WORK/Author/My Mods/$plugin"
LIBRARY=$WORK/Author/Library
mkdir -p "$(dirname "$SDK")"
cp -r "$BUILD/Samples/Dist/SampleGameSDK" "$SDK"
# The game program the SDK carries finds the game's engine files beside the SDK, as in the game.
cp -r "$BUILD/Samples/Dist/Engine" "$(dirname "$SDK")/Engine"
api=$SDK/Saved/Quorvel/Contract/api.json
api_field() { sed -n "s/.*\"$1\":\"\([^\"]*\)\".*/\1/p" "$api"; }
game_id=$(api_field gameId)
mkdir -p "$MOD" "$LIBRARY"
cp -r "$SAMPLES/Mods/HelloArena/Content" "$MOD/Content"
rm -f "$MOD/Content/Blueprints/BP_ModEntry.json"
sed -e "s#^{#{\n\t\"gameId\": \"$game_id\",\n\t\"hostContract\": \"$(api_field contractId)\",\n\t\"cookProfile\": \"$(api_field cookProfile)\",\n\t\"engineVersion\": \"$(api_field engineVersion)\",#" \
  "$source_project" >"$MOD/project.json"
printf '{"id": "%s", "entryClass": ""}\n' "$id" >"$MOD/manifest.template.json"
printf '{"formatVersion": 2, "editableSource": true, "id": "%s", "pluginName": "%s", "name": "%s", "gameId": "%s", "modType": "content"}\n' \
  "$id" "$plugin" "$name" "$game_id" >"$MOD/Mod.qvelproject"
cp "$MOD/Mod.qvelproject" "$LIBRARY/$name.umod"
printf '{"source": "%s"}\n' "$LIBRARY/$name.umod" >"$MOD/.source-state.json"
printf '{"mod": "%s", "sdkFile": "", "gameRoot": "%s"}\n' "$id" "$(dirname "$(dirname "$EXPORT")")" >"$SDK/.quorvel-sdk-workspace.json"

# The editor's named events live in a folder of this run, so no other editor of the user sees them.
export XDG_RUNTIME_DIR=$WORK/Events
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
status=0
started=${EPOCHREALTIME/./}
"$EDITOR_DIST/Engine/Binaries/Win64/UnrealEditor" "$SDK/QuorvelSDK.uproject" "-QuorvelProject=$MOD/Mod.qvelproject" "-QuorvelSelectedMod=$id" \
  -QuorvelSDKOffline -QuorvelLauncherSession "-AuthorExport=$EXPORT" "-AuthorStartupActor=/$plugin/Blueprints/BP_HelloBanner.BP_HelloBanner_C" \
  >"$WORK/editor.log" 2>&1 || status=$?
ended=${EPOCHREALTIME/./}
grep '^Author: ' "$WORK/editor.log" | sed 's/^Author: /   /' || true
# The editor's notifications count the seconds of its own (virtual) clock, which its loop advances
# by a fixed step per frame; the wall-clock time of the run is this.
printf '   the headless editor ran for %.1f s\n' "$(( ended - started ))e-6"
if [ "$status" != 0 ]; then
  echo "   the editor ended with $status; its log: $WORK/editor.log"
  grep -E 'Error|QV[0-9]{4}' "$WORK/editor.log" | head -20 | sed 's/^/   | /' || true
fi
exit "$status"
