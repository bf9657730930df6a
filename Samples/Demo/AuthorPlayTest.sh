#!/usr/bin/env bash
# Play in the editor end to end: the headless Mod editor with the PlayAuthor program on the sample
# SDK's workspace of Hello Arena (AuthorRoad.sh lays it out): two refused plays, a play with the SDK's
# test profile in which the crate the Mod overrides carries the Mod's runtime socket name and the
# Mod runs, and the end of play, after which the editor holds no Mod mount of the play run.
#
#   AuthorPlayTest.sh <build folder>
set -euo pipefail

BUILD=$(cd "${1:?usage: AuthorPlayTest.sh <build folder>}" && pwd)
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/AuthorPlay.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

status=0
out=$(bash "$HERE/AuthorRoad.sh" --build "$BUILD" --work "$WORK/Road" --export "$WORK/Game/Mods/HelloArena.umod" \
  --author "$BUILD/Samples/Demo/PlayAuthor" 2>&1) || status=$?
echo "$out"
[ "$status" = 0 ] || fail "the author's session stopped early ($status)"
got=$(grep -v '^   the headless editor ran for ' <<<"$out")

GUID=5a3e0000000000000000000000000001
UNCHANGED="game settings unchanged: yes; name map none, runtime resolver unbound"
expected=$(cat <<TEXT
   made and saved the Mod's default entry /QV_5A3E0000000000000000000000000001/__QuorvelInternal/BP_ModEntry.BP_ModEntry
   added the socket Grip to /Game/Props/SM_Crate.SM_Crate and saved it: its sockets are Grip, Lid
   pressed Play on /Game/Maps/Startup with the test profile "": refused; $UNCHANGED
   pressed Play on /Game/Maps/Arena with the test profile "Gone": refused; $UNCHANGED
   pressed Play on /Game/Maps/Arena with the default test profile: playing with /Script/Engine.GameInstance
     the played crate is the runtime copy: yes (/QV_5A3E0000000000000000000000000001/__QuorvelPIE/COPY); its sockets are Grip_$GUID, Lid
     the author's crate keeps its sockets: Grip, Lid
     the Mod's start-up in the play world: Ready; mod.$GUID Active
   ended play: game settings as before: yes; name map none, runtime resolver unbound
     editor Mod mounts of the play run: none
   done
TEXT
)
# The copy's package ends in a new GUID.
got=$(sed -E 's#(/__QuorvelPIE/)[0-9A-F]{32}#\1COPY#' <<<"$got")
[ "$got" = "$expected" ] || { diff <(echo "$expected") <(echo "$got") >&2 || true; fail "the author's transcript differs"; }

# The editor logged each refusal with its reason.
log=$WORK/Road/editor.log
grep -qF 'Mod PIE preflight denied: QV4312: current map is not permitted for offline running: /Game/Maps/Startup' "$log" || fail "no refusal of the unpublished map"
grep -qF 'Mod PIE preflight denied: QV4309: selected offline test profile is missing' "$log" || fail "no refusal of the missing profile"
echo "PASS"
