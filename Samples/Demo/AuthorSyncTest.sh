#!/usr/bin/env bash
# Live SDK sync end to end: the headless Mod editor with the SyncAuthor program on a workspace that
# follows a published copy of the sample SDK file, which the author republishes (AuthorSync.sh).
#
#   AuthorSyncTest.sh <build folder>
set -euo pipefail

BUILD=$(cd "${1:?usage: AuthorSyncTest.sh <build folder>}" && pwd)
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/AuthorSync.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

status=0
out=$(bash "$HERE/AuthorSync.sh" --build "$BUILD" --work "$WORK" 2>&1) || status=$?
echo "$out"
[ "$status" = 0 ] || fail "the author's session stopped early ($status)"
got=$(grep -v '^   the headless editor ran for ' <<<"$out")

UPDATED="Public SDK content updated. Locally edited override assets have been preserved."
RESTART="The SDK's native modules have changed. Close and reopen the Mod Editor. Your edits have been preserved."
LOCKED="SDK synchronization did not complete. Editing is locked. Retry or reopen the Mod Editor."
expected=$(cat <<TEXT
   the editor watches the published SDK file SampleGame.qvsdk
   moved the crate's lid socket to Z 44.0 without saving; the hero's muzzle is at X 12.0
   republished SampleGame-2.qvsdk as the SDK file, 3 times within 0.07 s
   the editor shows: $UPDATED (success)
     plan runs: 1
     the report: status applied, changed packages [/Game/Characters/SKM_Hero], deferred [/Game/Props/SM_Crate]
     the crate is still edited: yes, its lid socket at Z 44.0
     the hero was reloaded: its muzzle is at X 16.0
     input mappings reloaded: 1 time(s); read-only policies registered again: yes
   republished SampleGame-3.qvsdk as the SDK file, 3 times within 0.07 s
   the editor shows: $RESTART (failure)
     the report: status restartRequired, changed files [Plugins/Quorvel/Quorvel.uplugin]
     nothing changed: the hero's muzzle at X 16.0, the crate still edited: yes, policies available: yes
   put a folder in place of the workspace's Content/Characters/SKM_Hero.uasset
   republished SampleGame-1.qvsdk as the SDK file, 3 times within 0.07 s
   the editor shows: $LOCKED (failure)
     protected editing: refused with QV4313: SDK dependency policy is unavailable or is being replaced
   done
TEXT
)
[ "$got" = "$expected" ] || { diff <(echo "$expected") <(echo "$got") >&2 || true; fail "the author's transcript differs"; }

# The plan ran once per republishing and the apply of the second revision once; the editor logged
# the update it applied and the apply it could not finish.
log=$WORK/Road/editor.log
plans=$(grep -c '^LogQuorvel: Display: \[SDK Sync\] sdk-sync ' "$log" || true)
[ "$plans" = 3 ] || fail "the editor logged $plans plan runs, not 3"
grep -q 'SDK live update applied: [0-9a-f]\{64\} (1 packages, 1 local overrides retained)' "$log" || fail "no applied update in the log"
grep -q '^LogQuorvel: Warning: SDK apply failed: ' "$log" || fail "no failed apply in the log"
grep -q '^ QV3642: could not write the Mod workspace: .*/SDK/Content/Characters/SKM_Hero.uasset$' "$log" || fail "the failed apply does not name the held file"
echo "PASS"
