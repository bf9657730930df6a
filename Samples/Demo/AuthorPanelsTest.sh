#!/usr/bin/env bash
# The authoring panels, used by an author in the headless Mod editor on a workspace of the sample SDK
# (the author's road's workspace, with the PanelsAuthor program): Mod information, packaging
# content, navigation from the SDK compatibility issues window and the editor settings; then the
# editor is started again on the same workspace and must come up in the language chosen.
#
#   AuthorPanelsTest.sh <build folder>
set -euo pipefail

BUILD=$(cd "${1:?usage: AuthorPanelsTest.sh <build folder>}" && pwd)
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/AuthorPanels.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
ROAD=$WORK/Road

status=0
out=$(bash "$HERE/AuthorRoad.sh" --build "$BUILD" --work "$ROAD" --export "$WORK/Unused.umod" --author "$BUILD/Samples/Demo/PanelsAuthor" 2>&1) || status=$?

# The same workspace, the same editor, started again as the launcher starts it.
MOD_PROJECT=$(sed -n 1p "$ROAD/selection.txt")
SDK_PROJECT=$(sed -n 2p "$ROAD/selection.txt")
MOD=$(dirname "$MOD_PROJECT")
if [ "$status" = 0 ]; then
  restarted=$(QUORVEL_TOOL_DATA=$ROAD/Author/Tool XDG_RUNTIME_DIR=$ROAD/Events "$ROAD/Mod Editor/Engine/Binaries/Win64/UnrealEditor" "$SDK_PROJECT" \
    "-QuorvelProject=$MOD_PROJECT" "-QuorvelSelectedMod=mod.5a3e0000000000000000000000000001" -QuorvelSDKOffline -QuorvelLauncherSession -AuthorPanelsRestart 2>&1) || status=$?
  out+=$'\n'$(grep '^Author: ' <<<"$restarted" | sed 's/^Author: /   /' || true)
fi
got=$(grep -v '^   the headless editor ran for ' <<<"$out")

P=/QV_5A3E0000000000000000000000000001
# The source state holds the digest of project.json as "set-mod-info" left it on disk.
digest=$(sha256sum "$MOD/project.json" | cut -d' ' -f1)
NOTE="SDK / game dependencies are provided by the game. Save edited assets before refreshing dependencies."
expected=$(cat <<TEXT
   made and saved the Mod's default entry $P/__QuorvelInternal/BP_ModEntry.BP_ModEntry
   Mod information: typed version 1.3.0 and game versions "1.3.0, season-2", chose a 32 x 16 PNG cover and saved
     "Save Mod information" runs: 1: Save Mod informationCompleted. (succeeded)
     panel status: Mod information saved. Re-export to update a previously exported package.
     project.json: Hello Arena Season 1.3.0 for [1.3.0, season-2], same id: yes
     cover.png: 32 x 16
     manifest.template.json version: 1.3.0
     .source-state.json sha256: $digest
     .mod-info- files left: 0
   packaging: the panel shows 0 visible assets. $NOTE, the project lists []
     selected $P/Meshes/SM_Rock.SM_Rock and /Game/Props/SM_Crate.SM_Crate, chose "Add to packaging content"
     "Save packaging content" runs: 1: Save packaging contentCompleted. (succeeded)
     PackagingSelection.json: additionalAssets [$P/Meshes/SM_Rock], name and version as in project.json: yes
     the project lists [$P/Meshes/SM_Rock]
     the panel shows 1 visible assets. $NOTE: $P/Meshes/SM_Rock (manual)
   navigation: the issues window "SDK compatibility issues" lists 2 issues
     the first opened $P/Gameplay/BP_Repair.BP_Repair in the Blueprint editor with its node focused: yes
     the second opened the map $P/Maps/Side, which was not open before: yes; the component selected at once: no
     on a later tick the component is selected: yes, its actor: yes
   resources: the panel made at start-up shows "Plugin changes apply after saving and restarting the editor.", downloaded: none
     Online plugins: 1 source(s), Online resources updated. Save and restart to apply enable-state changes.
     install of a release changed after signing: QV4921: the release does not verify with the source's key: rig r1, downloaded: none
     install of the signed release: Online resources updated. Save and restart to apply enable-state changes., downloaded: rig installed yes enabled yes
     Downloaded, disabled: rig installed yes enabled no
     uninstalled: Plugin changes apply after saving and restarting the editor., downloaded: none, working files left: 0
   settings: typed 7 into the auto-save interval; EditorPerProjectUserSettings.ini on disk holds AutoSaveTimeMinutes=7 in [/Script/UnrealEd.EditorLoadingSavingSettings]
     the language list offers zh-Hans, en
     chose zh-Hans: the editor's language is now zh-Hans
   done
   restarted: the editor starts in zh-Hans, the Mod menu offers "Mod 基本信息…"
     the auto-save interval is 7 minutes
   done
TEXT
)
if [ "$status" != 0 ] || [ "$got" != "$expected" ]; then
  echo "$out"
  echo "--- the author's transcript against the expected one:"
  diff <(echo "$expected") <(echo "$got") || true
  echo "FAIL: the editor ended with $status"
  exit 1
fi
echo "$got"
echo "PASS"
