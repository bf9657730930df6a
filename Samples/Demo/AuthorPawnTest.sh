#!/usr/bin/env bash
# The game's host pawn end to end: the headless Mod editor with the PawnAuthor program on the sample
# SDK's workspace of Hello Arena (AuthorRoad.sh lays it out) changes the pawn's MoveForward, the one
# event the Contract opens to Mods, is refused a change of its Tick and a rename of the pawn made by
# script, plays the pawn in the editor, plays the published plaza with its GameMode override, where
# the Level Blueprint's OpenGate opens its gate, may move its crate but not change its sign, saves
# the plaza with the crate moved and exports; the game then runs the author's MoveForward and plays
# the plaza with the crate where the author put it, and without the Mod its own of both.
#
#   AuthorPawnTest.sh <build folder>
set -euo pipefail

BUILD=$(cd "${1:?usage: AuthorPawnTest.sh <build folder>}" && pwd)
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/AuthorPawn.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cp -r "$BUILD/Samples/Dist/Engine" "$BUILD/Samples/Dist/SampleGame" "$WORK/"
GAME=$WORK/SampleGame
rm -rf "$GAME/Saved" "$GAME/Mods"
mkdir -p "$GAME/Mods"
sed -i "s/^BridgePipeName=.*/BridgePipeName=AuthorPawn-$$/" "$GAME/Config/DefaultGame.ini"
export QUORVEL_PUBLISHER_KEY=$WORK/PublisherKey.pem

# The SDK's description grants what the game's settings grant; the editor reads the pawn's grant in
# all four places below.
api=$BUILD/Samples/Dist/SampleGameSDK/Saved/Quorvel/Contract/api.json
configured=$(sed -n 's/^+AllowedOverridePackages=//p' "$GAME/Config/DefaultGame.ini" | tr -d '\r' | paste -sd, -)
described=$(sed -n 's/.*"allowedOverridePackages":\[\([^]]*\)\].*/\1/p' "$api" | tr -d '"')
[ "$described" = "$configured" ] || fail "api.json grants [$described], the settings [$configured]"
grep -qx '/Game/Blueprints/BP_HostPawn' <<<"${configured//,/$'\n'}" || fail "the settings do not grant the host pawn"

status=0
out=$(bash "$HERE/AuthorRoad.sh" --build "$BUILD" --work "$WORK/Road" --export "$GAME/Mods/HelloArena.umod" \
  --author "$BUILD/Samples/Demo/PawnAuthor" 2>&1) || status=$?
echo "$out"
[ "$status" = 0 ] || fail "the author's session stopped early ($status)"
# The export's stages and the bake's lines are judged elsewhere; the refusal names the Tick event
# by its title and its id by its entry node.
P=/Game/Blueprints/BP_HostPawn.BP_HostPawn
# The plaza's refusal names the sign's text by its record path; the values it compares follow.
got=$(sed -n '/^   chose Build and export/q;p' <<<"$out" \
  | sed -E "s#^(     refused: QV2324: protected host event modified: $P :: Event Tick \[$P::5a3e0b0500000000000000000000000c)::[^]]*\]\$#\1::<pin>]#" \
  | sed -E 's#^(     refused: QV2325: .*\$MapActor\.PersistentLevel\.Sign\.Objects\.NewTextRenderComponent\.)[Tt]ext( .*)$#\1Text <values>#')
expected=$(cat <<TEXT
   saved the entry Blueprint /QV_5A3E0000000000000000000000000001/__QuorvelInternal/BP_ModEntry starting /QV_5A3E0000000000000000000000000001/Blueprints/BP_HelloBanner.BP_HelloBanner_C
   the source package holds the saved entry: $WORK/Road/Author/Library/Hello Arena.umod
   the SDK grants /Game/Blueprints/BP_HostPawn: Contract policy public and editable: yes; api.json: yes; settings: yes; configuration: yes
   tried to change Tick's + 1 to + 2 in the graph editor: the pin is editable: no, its value stays 1
   tried to wire MoveForward into Turn's Yaw in the graph editor: disallowed (The pin is read-only); wired: no
   changed the Forward that MoveForward writes to 5.0 in the graph editor: the pin is editable: yes
   changed Tick's + 1 to + 2 behind the graph editor and saved: the save succeeds: no, the file is unchanged: yes
     refused: QV2324: protected host event modified: $P :: Event Tick [$P::5a3e0b0500000000000000000000000c::<pin>]
   put Tick's + 1 back
   compiled and saved $P; the Mod overrides /Game/Blueprints/BP_HostPawn
   renamed the pawn to BP_HostPawnRenamed by script and saved: the save succeeds: no, the file is unchanged: yes
     refused: QV2315: host asset renamed or moved: $P
   named the pawn BP_HostPawn again
   pressed Play on /Game/Maps/Arena with the default test profile: the played pawn's MoveForward(0.75) leaves Forward at 5.0000
   ended play: a play world remains: no
   opened /Game/Maps/Plaza: the sign reads "Welcome to the plaza", the GameMode override is /Script/SampleGame.SampleGameMode, the map keeps to the Contract: yes
   pressed Play on /Game/Maps/Plaza: playing with /Script/SampleGame.SampleGameMode
   in play the Level Blueprint's OpenGate turns its bGateOpen from no to yes
   moved the Crate by 100 along X: the map keeps to the Contract: yes
   changed the sign to "Closed" and saved the plaza: the save succeeds: no, the file is unchanged: yes
     refused: QV2325: scene change touches a protected actor/component member: \$MapActor.PersistentLevel.Sign.Objects.NewTextRenderComponent.Text <values>
   put the sign back and saved the plaza with the Crate at (400.0, -100.0, 0.0): the save succeeds: yes; the Mod overrides /Game/Blueprints/BP_HostPawn, /Game/Maps/Plaza
TEXT
)
[ "$got" = "$expected" ] || { diff <(echo "$expected") <(echo "$got") >&2 || true; fail "the author's transcript differs"; }
grep -q "^   Export succeeded. ($GAME/Mods/HelloArena.umod, Elapsed: [0-9,]* seconds)$" <<<"$out" || fail "the author's export did not succeed"
# The bake made one function patch of the pawn: the permitted event alone.
grep -q "^   the bake made /QV_5A3E0000000000000000000000000001/__QuorvelFunctions/Patch_[0-9a-f]\{16\}\.Patch_[0-9a-f]\{16\}$" <<<"$out" \
  || fail "the bake made no function patch of the pawn"

line="Pawn began play: yes; MoveForward(0.75) leaves Forward at"
game=$("$GAME/Binaries/Linux/SampleGame" "$GAME/SampleGame.uproject" 2>&1) || { echo "$game"; fail "the game failed"; }
grep -qF "Mod Hello Arena 1.0.0 (mod.5a3e0000000000000000000000000001, HelloArena.umod): mounted" <<<"$game" || { echo "$game"; fail "the game did not mount the export"; }
grep -qF "$line 5.0000" <<<"$game" || { echo "$game"; fail "the game does not run the author's MoveForward"; }
# The game plays the Mod's override of the plaza: the crate where the author saved it, the sign and
# the Level Blueprint as published.
plaza=$("$GAME/Binaries/Linux/SampleGame" "$GAME/SampleGame.uproject" -GameURL=/Game/Maps/Plaza 2>&1) || { echo "$plaza"; fail "the plaza visit failed"; }
for expected in 'Plaza: Crate stands at (400.0, -100.0, 0.0)' 'Plaza: Sign reads "Welcome to the plaza"' \
  "Plaza: the Level Blueprint's OpenGate turns bGateOpen from no to yes"; do
  grep -qF "$expected" <<<"$plaza" || { echo "$plaza"; fail "the game's plaza does not show: $expected"; }
done
rm -rf "$GAME/Saved" "$GAME/Mods/HelloArena.umod"
plain=$("$GAME/Binaries/Linux/SampleGame" "$GAME/SampleGame.uproject" 2>&1) || { echo "$plain"; fail "the game without the Mod failed"; }
grep -qF "$line 1.0000" <<<"$plain" || { echo "$plain"; fail "without the Mod the pawn does not run its own MoveForward"; }
plain=$("$GAME/Binaries/Linux/SampleGame" "$GAME/SampleGame.uproject" -GameURL=/Game/Maps/Plaza 2>&1) || { echo "$plain"; fail "the plaza visit without the Mod failed"; }
grep -qF 'Plaza: Crate stands at (300.0, -100.0, 0.0)' <<<"$plain" || { echo "$plain"; fail "without the Mod the plaza's crate is not where the game put it"; }
echo "PASS"
