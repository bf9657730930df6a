#!/usr/bin/env bash
# Republishing the SDK while an author works: a Mod workspace prepared from a published copy of the
# sample game's SDK file, opened by the headless Mod editor with the SyncAuthor program, who edits
# the SDK's crate without saving and then republishes, as the game's publisher would, the SDK's
# second revision, a revision whose plugin descriptor changed (its editor must be reopened) and the
# first revision again into a workspace that cannot take it.
#
#   AuthorSync.sh --build <build folder> --work <scratch folder>
#
# Prints the author's steps; the exit code is the editor's (0 when every step ran).
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BUILD="" WORK=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD=${2:?--build needs a folder}; shift 2 ;;
    --work) WORK=${2:?--work needs a folder}; shift 2 ;;
    *) echo "usage: AuthorSync.sh --build <build folder> --work <folder>" >&2; exit 2 ;;
  esac
done
[ -n "$BUILD" ] && [ -n "$WORK" ] || { echo "AuthorSync.sh: --build and --work are required" >&2; exit 2; }
BUILD=$(cd "$BUILD" && pwd)
DIST=$BUILD/Samples/Dist
rm -rf "$WORK"
mkdir -p "$WORK/Published" "$WORK/Revisions"
WORK=$(cd "$WORK" && pwd)

# The published SDK file the workspace follows, and the revisions the publisher puts in its place.
cp "$DIST/SampleGame.qvsdk" "$WORK/Published/SampleGame.qvsdk"
cp "$DIST/SampleGame.qvsdk" "$WORK/Revisions/SampleGame-1.qvsdk"
cp "$DIST/SampleGame-2.qvsdk" "$WORK/Revisions/SampleGame-2.qvsdk"
# The second revision with its plugin descriptor changed: a module the running editor cannot take over.
cp -r "$DIST/SampleGameSDK-2" "$WORK/Revisions/SampleGameSDK-3"
printf '\n' >>"$WORK/Revisions/SampleGameSDK-3/Plugins/Quorvel/Quorvel.uplugin"
"$BUILD/Samples/SampleGame/SampleGamePackSdk" "$WORK/Revisions/SampleGameSDK-3" "$DIST/Engine" "$WORK/Revisions/SampleGame-3.qvsdk"
rm -rf "$WORK/Revisions/SampleGameSDK-3"

exec bash "$HERE/AuthorRoad.sh" --build "$BUILD" --work "$WORK/Road" --export "$WORK/Unused.umod" --author "$BUILD/Samples/Demo/SyncAuthor" \
  --sdk "$WORK/Published/SampleGame.qvsdk" -- "-AuthorSdkRevision=$WORK/Revisions/SampleGame-2.qvsdk" \
  "-AuthorSdkRestart=$WORK/Revisions/SampleGame-3.qvsdk" "-AuthorSdkFirst=$WORK/Revisions/SampleGame-1.qvsdk"
