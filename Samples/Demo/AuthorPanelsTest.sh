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
digest=$(sha256sum "$MOD/project.json" | cut -d' ' -f1)
expected=$(cat <<TEXT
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
