#!/usr/bin/env bash
# End-to-end test of the demo: the sample Mods published by QuorvelTool, one tampered copy, and the
# sample game run on them; then the game run on a folder the user names.
#
#   DemoEndToEndTest.sh <build folder>
set -uo pipefail

BUILD=$(cd "${1:?usage: DemoEndToEndTest.sh <build folder>}" && pwd)
DEMO=$(dirname "${BASH_SOURCE[0]}")/RunDemo.sh
WORK=$BUILD/Samples/DemoTest
export QUORVEL_PUBLISHER_KEY=$WORK-Key/PublisherKey.pem
rm -rf "$WORK-Key"
failures=0

fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
expect_line() { grep -qxF -- "$2" <<<"$1" || fail "missing line: $2"; }
line_number() { grep -nF -- "$2" <<<"$1" | head -1 | cut -d: -f1; }
last_line_number() { grep -nF -- "$2" <<<"$1" | tail -1 | cut -d: -f1; }

output=$("$DEMO" --build "$BUILD" --work "$WORK" 2>&1)
status=$?
echo "$output"
[ "$status" = 0 ] || fail "the demo exited with $status"
# A scripted author exports Hello Arena from the headless Mod editor into the Mods folder before the
# game runs; the game below mounts and runs the author's export.
expect_line "$output" "== The author's road: the headless Mod editor on the sample SDK exports Hello Arena"
expect_line "$output" "   the source package holds the saved entry: $WORK/AuthorRoad/Author/Library/Hello Arena.umod"
grep -q "^   Export succeeded. ($WORK/SampleGame/Mods/HelloArena.umod, Elapsed: [0-9,]* seconds)$" <<<"$output" || fail "no export line of the author"
road=$(line_number "$output" "== The author's road")
game=$(line_number "$output" "== Running the sample game headless")
[ -n "$road" ] && [ -n "$game" ] && [ "$road" -lt "$game" ] || fail "the author exports before the game runs"
# An author plays the Mod in the editor: the crate it gave a socket plays under the Mod's runtime name.
expect_line "$output" "== Play in the editor: the author plays Hello Arena with the SDK's test profile"
grep -q "^     the played crate is the runtime copy: yes (/QV_5A3E0000000000000000000000000001/__QuorvelPIE/[0-9A-F]\{32\}); its sockets are Grip_5a3e0000000000000000000000000001, Lid$" \
  <<<"$output" || fail "no runtime socket name in the author's play"
# An author changes the host pawn's MoveForward, the one event the Contract opens to Mods: a change
# of its Tick is refused in the graph editor and, made behind its back, at the save with its reason;
# the author's MoveForward plays in the editor and, exported, in a game of its own.
expect_line "$output" "== The host pawn: an author changes its permitted MoveForward, is refused its Tick, plays and exports"
expect_line "$output" "   the SDK grants /Game/Blueprints/BP_HostPawn: Contract policy public and editable: yes; api.json: yes; settings: yes; configuration: yes"
expect_line "$output" "   tried to change Tick's + 1 to + 2 in the graph editor: the pin is editable: no, its value stays 1"
expect_line "$output" "   tried to wire MoveForward into Turn's Yaw in the graph editor: disallowed (The pin is read-only); wired: no"
grep -q "^     refused: QV2324: protected host event modified: /Game/Blueprints/BP_HostPawn.BP_HostPawn :: Event Tick \[/Game/Blueprints/BP_HostPawn.BP_HostPawn::5a3e0b0500000000000000000000000c::" \
  <<<"$output" || fail "no refused save of the pawn's Tick"
expect_line "$output" "   pressed Play on /Game/Maps/Arena with the default test profile: the played pawn's MoveForward(0.75) leaves Forward at 5.0000"
# The same author plays the published plaza with its GameMode override, where its Level Blueprint's
# OpenGate opens the gate; may move its crate, but the save of a changed sign is refused.
expect_line "$output" "   pressed Play on /Game/Maps/Plaza: playing with /Script/SampleGame.SampleGameMode"
expect_line "$output" "   in play the Level Blueprint's OpenGate turns its bGateOpen from no to yes"
expect_line "$output" "   moved the Crate by 100 along X: the map keeps to the Contract: yes"
grep -q '^     refused: QV2325: .*\$MapActor\.PersistentLevel\.Sign\.Objects\.NewTextRenderComponent\.[Tt]ext ' <<<"$output" || fail "no refused save of the plaza's sign"
grep -q "^   Export succeeded. ($WORK/PawnGame/SampleGame/Mods/HelloArena.umod, Elapsed: [0-9,]* seconds)$" <<<"$output" || fail "no export line of the pawn's author"
expect_line "$output" "   game with the author's pawn: Pawn began play: yes; MoveForward(0.75) leaves Forward at 5.0000"
# The author saved the plaza with the crate moved: the game plays the Mod's override of the map.
expect_line "$output" "   plaza with the author's override: Plaza: Crate stands at (400.0, -100.0, 0.0)"
expect_line "$output" "   plaza with the author's override: Plaza: the Level Blueprint's OpenGate turns bGateOpen from no to yes"
# The sample Mods leave the pawn as the game made it.
expect_line "$output" "   Pawn began play: yes; MoveForward(0.75) leaves Forward at 1.0000"
# Another author's workspace follows the republished SDK: the update keeps the unsaved edit.
expect_line "$output" "== Republishing the SDK while an author works: live SDK sync in the headless Mod editor"
expect_line "$output" "   the editor shows: Public SDK content updated. Locally edited override assets have been preserved. (success)"
expect_line "$output" "     the report: status applied, changed packages [/Game/Characters/SKM_Hero], deferred [/Game/Props/SM_Crate]"
expect_line "$output" "     Installed Mods: 7"
expect_line "$output" "     Mod Hello Arena 1.0.0 (mod.5a3e0000000000000000000000000001, HelloArena.umod): mounted"
expect_line "$output" "     Mod Arena Extras 1.1.0 (mod.5a3e0000000000000000000000000002, ArenaExtras.umod): mounted"
# In the menu the player disables Hello Arena: Arena Extras, which requires it, stops first. The
# author's Hello Arena overrides the hero's mesh, which the game holds loaded, so its unload waits
# for a restart. Enabling Arena Extras again starts both, Hello Arena first. French Texts, imported
# from outside the Mods folder under its display name, is there once the Mods are ready again.
grep -q "^   Menu: disabled mod.5a3e0000000000000000000000000001: mod.5a3e0000000000000000000000000001: QV1318: override packages are still loaded; restart to complete unload" <<<"$output" \
  || fail "disabling Hello Arena must say that its loaded override waits for a restart"
expect_line "$output" "   Menu: enabled mod.5a3e0000000000000000000000000002: mod.5a3e0000000000000000000000000001, mod.5a3e0000000000000000000000000002"
expect_line "$output" "   Menu: imported FrenchTexts.umod as mod.5a3e0000000000000000000000000003"
asked_off=$(line_number "$output" "   Menu: disabling mod.5a3e0000000000000000000000000001 requested")
menu_stop_extras=$(line_number "$output" "   Stopped mod mod.5a3e0000000000000000000000000002")
menu_stop=$(line_number "$output" "   Stopped mod mod.5a3e0000000000000000000000000001")
disabled=$(line_number "$output" "   Menu: disabled mod.5a3e0000000000000000000000000001")
if [ -z "$asked_off" ] || [ -z "$disabled" ] || [ -z "$menu_stop" ] || [ -z "$menu_stop_extras" ] \
  || [ "$asked_off" -ge "$menu_stop_extras" ] || [ "$menu_stop_extras" -ge "$menu_stop" ] || [ "$menu_stop" -ge "$disabled" ]; then
  fail "disabling in the menu must stop Arena Extras, then Hello Arena"
fi
expect_line "$output" "     Installed Mods: 8"
expect_line "$output" "     Mod French Texts 1.0.0 (mod.5a3e0000000000000000000000000003, French Texts.umod): mounted"
expect_line "$output" "     Mod Arena Decor 1.0.0 (mod.5a3e0000000000000000000000000004, ArenaDecor-Tampered.umod): failed: QV1104: payload SHA-256 mismatch: content.pak"
expect_line "$output" "     Mod Arena Gear 1.0.0 (mod.5a3e0000000000000000000000000005, ArenaGear.umod): mounted"
# Arena Gear's author adds a socket to the hero's mesh and a slot group to its skeleton in the Mod
# editor; the build bakes them into patches that add both under Arena Gear's runtime names, and the
# game's own socket and slots stay as they were.
expect_line "$output" "== Arena Gear's author: the headless Mod editor on the sample SDK exports Arena Gear"
expect_line "$output" "   added the slot group Weapon with the slot Fire to /Game/Characters/Rig/SK_Hero.SK_Hero and saved it; the Mod overrides /Game/Characters/SKM_Hero, /Game/Characters/Rig/SK_Hero"
expect_line "$output" "   the bake made /QV_5A3E0000000000000000000000000005/__Quorvel/DA_SlotPatch_dcc7574c.DA_SlotPatch_dcc7574c"
expect_line "$output" "   the bake made /QV_5A3E0000000000000000000000000005/__Quorvel/DA_SocketPatch_e3339786.DA_SocketPatch_e3339786"
grep -q "^   Export succeeded. ($WORK/Published/ArenaGear.umod, Elapsed: [0-9,]* seconds)$" <<<"$output" || fail "no export line of Arena Gear's author"
expect_line "$output" "   Hero socket Muzzle on hand_r at (12.0, 0.0, 0.0)"
expect_line "$output" "   Hero socket Grip_5a3e0000000000000000000000000005 on hand_r at (4.0, 0.0, -2.0)"
# Arena Gear's author also made a Blueprint whose component attaches at the hero mesh's Grip; the
# bake gave the attachment the socket's runtime name before the Blueprint compiled, and its entry
# starts the Blueprint in the game.
expect_line "$output" "   made the Blueprint /QV_5A3E0000000000000000000000000005/Blueprints/BP_GearRack whose component Held attaches at Grip of its hero mesh Body, and saved it"
expect_line "$output" "   Component Held of /QV_5A3E0000000000000000000000000005/Blueprints/BP_GearRack.BP_GearRack_C attached at Grip_5a3e0000000000000000000000000005 on Body"
grep -q "attached at Grip on " <<<"$output" && fail "the Blueprint's component must attach at the socket's runtime name only"
# The author of Hello Arena added a socket of the same name to the hero's mesh in the Mod editor;
# the build baked it into a socket patch under Hello Arena's runtime name.
expect_line "$output" "   added the socket Grip on hand_r to /Game/Characters/SKM_Hero.SKM_Hero and saved it; the Mod overrides /Game/Characters/SKM_Hero"
expect_line "$output" "   the bake made /QV_5A3E0000000000000000000000000001/__Quorvel/DA_SocketPatch_e3339786.DA_SocketPatch_e3339786"
expect_line "$output" "   Hero socket Grip_5a3e0000000000000000000000000001 on hand_r at (6.0, 0.0, 1.0)"
grep -q "Hero socket Grip on " <<<"$output" && fail "the author's socket must reach the game under its runtime name only"
expect_line "$output" "   Hero slot group BaseGroup: BaseSlot"
expect_line "$output" "   Hero slot group Weapon_5a3e0000000000000000000000000005: Fire_5a3e0000000000000000000000000005"
# Arena Rules replaces the host Blueprint's Greet and takes its host event On Cheer
# with its own Blueprint code; Arena Items changes cells of the item table and adds a row.
expect_line "$output" "     Mod Arena Rules 1.0.0 (mod.5a3e0000000000000000000000000006, ArenaRules.umod): mounted"
expect_line "$output" "     Mod Arena Items 1.0.0 (mod.5a3e0000000000000000000000000007, ArenaItems.umod): mounted"
# Arena Rules' author changes the bodies of BP_Host's own Greet and of its event On Cheer in the Mod
# editor; the build bakes both into the Mod's function patch.
expect_line "$output" "== Arena Rules' author: the headless Mod editor on the sample SDK exports Arena Rules"
expect_line "$output" "   set Greet of /Game/Blueprints/BP_Host.BP_Host to return 70, made On Cheer print \"Arena Rules: the crowd roars\" and saved it; the Mod overrides /Game/Blueprints/BP_Host"
expect_line "$output" "   the bake made /QV_5A3E0000000000000000000000000006/__QuorvelFunctions/Patch_e94c5a9b36ede56e.Patch_e94c5a9b36ede56e"
grep -q "^   Export succeeded. ($WORK/Published/ArenaRules.umod, Elapsed: [0-9,]* seconds)$" <<<"$output" || fail "no export line of Arena Rules' author"
expect_line "$output" "   Host greets with 70"
# The host Blueprint is compiled from its graphs; the author of Hello Arena rewired its Compute to
# add Bonus to the input and set Bonus to 4 in the Mod editor, and the build baked that into a
# function patch beside Arena Rules' patch of the same Blueprint.
expect_line "$output" "   rewired Compute of /Game/Blueprints/BP_Host.BP_Host to Sum = Amount + Bonus, set Bonus to 4 and saved it; the Mod overrides /Game/Characters/SKM_Hero, /Game/Blueprints/BP_Host"
expect_line "$output" "   Host computes 10 from 6, with 4 out"
expect_line "$output" "   [BP_Host_C_0] Arena Rules: the crowd roars"
expect_line "$output" "   Host counted 0 cheers"
# The host's own On Cheer adds its bonus after a Delay; Arena Rules' body has no Delay and counts nothing.
expect_line "$output" "   Host counted 0 cheers after On Cheer's delay"
# Arena Items' author changes two of the Shield's cells and adds the row Lance in the Mod editor; the
# build bakes the changed cells and every cell of the new row into the Mod's table patch.
expect_line "$output" "== Arena Items' author: the headless Mod editor on the sample SDK exports Arena Items"
expect_line "$output" "   set the Shield's Count to 4 and Tag to Tower, added the row Lance (Count 2, Weight 8.5, Rarity Epic) in /Game/Data/DT_Items.DT_Items and saved it; the Mod overrides /Game/Data/DT_Items"
expect_line "$output" "   the bake made /QV_5A3E0000000000000000000000000007/__QuorvelData/Table_02b6c50cbe7b688b.Table_02b6c50cbe7b688b"
grep -q "^   Export succeeded. ($WORK/Published/ArenaItems.umod, Elapsed: [0-9,]* seconds)$" <<<"$output" || fail "no export line of Arena Items' author"
expect_line "$output" "   Item Lance: count 2, weight 8.5, tag None, rarity Epic"
expect_line "$output" "   Item Shield: count 4, weight 6.0, tag Tower, rarity Common"
# The author of Hello Arena changed the Sword's Count in the Mod editor; the build baked that cell
# alone into a table patch, beside Arena Items' cells.
expect_line "$output" "   set the Sword's Count in /Game/Data/DT_Items.DT_Items (row struct /Script/SampleGame.SampleItemRow) to 2 and saved it; the Mod overrides /Game/Characters/SKM_Hero, /Game/Blueprints/BP_Host, /Game/Data/DT_Items"
expect_line "$output" "   Item Sword: count 2, weight 3.5, tag Blade, rarity Rare"
fired=$(line_number "$output" "   Host fires On Cheer (3 times)")
roared=$(line_number "$output" "   [BP_Host_C_0] Arena Rules: the crowd roars")
if [ -z "$fired" ] || [ -z "$roared" ] || [ "$fired" -ge "$roared" ]; then
  fail "Arena Rules must react when the host fires its cheer event"
fi
expect_line "$output" "== The game ended normally"
expect_line "$output" "   Banner: Welcome to the arena"
expect_line "$output" "   Banner: Round over"
expect_line "$output" "   Banner: Bienvenue dans l'arène"
expect_line "$output" "   Banner: Fin de la manche"
expect_line "$output" "== The French run ended normally"
# The game plays the plaza's saved level: its placed sign and crate, and its Level Blueprint's OpenGate.
expect_line "$output" "== Visiting the plaza: the game opens /Game/Maps/Plaza"
expect_line "$output" "   World /Game/Maps/Plaza begins play"
expect_line "$output" "   Plaza: Sign reads \"Welcome to the plaza\""
expect_line "$output" "   Plaza: Crate stands at (300.0, -100.0, 0.0)"
expect_line "$output" "   Plaza: the Level Blueprint's OpenGate turns bGateOpen from no to yes"
expect_line "$output" "== The plaza visit ended normally"
# A translation-only Mod made by "translations create", translated by an author in the workbench and
# published beside the sample Mods: the game in French with it and the author's translated Hello
# Arena shows its "Round over", and Hello Arena's entry announces its own Play text in French.
expect_line "$output" "== A translation-only Mod: \"translations create\" makes Arena French, an author translates and publishes it"
expect_line "$output" "   translations create made $WORK/ArenaFrench/Arena French.umod (modType translation)"
expect_line "$output" "   the translation workbench opened in Game texts (Mod texts unavailable): Add a target language, then gather Mod texts. Game texts are available separately when published in the SDK."
[ -f "$WORK/Published/ArenaFrench.umod" ] || fail "the translation-only Mod must be published beside the sample Mods"
grep -q "^   game in French: Mod Arena French 1.0.0 (mod\.[0-9a-z._-]*, ArenaFrench.umod): mounted$" <<<"$output" || fail "the game in French must mount the translation-only Mod"
expect_line "$output" "   game in French: Banner: Bienvenue dans l'arène"
expect_line "$output" "   game in French: Banner: Manche terminée"
expect_line "$output" "   game in French: Arena announcement: Jouer"
# The sign of Arena Extras shows its label, a text of the Mod's own namespace: as written in the
# first run, and in the French that Arena Extras carries in the French run.
english_sign=$(line_number "$output" "] Arena Extras sign: Spare gear inside")
french_sign=$(line_number "$output" "] Arena Extras sign: Du matériel de rechange à l'intérieur")
french_run=$(line_number "$output" "== Running the sample game again in French")
if [ -z "$english_sign" ] || [ -z "$french_sign" ] || [ -z "$french_run" ] || [ "$english_sign" -ge "$french_run" ] || [ "$french_run" -ge "$french_sign" ]; then
  fail "the Mod's own label must show as written, then in French in the French run"
fi
# Arena Memory counts the starts of its entry in a save record it writes when its world ends: the
# first run starts it twice (the loading map, then the game map), the French run carries on.
expect_line "$output" "     Mod Arena Memory 1.0.0 (mod.5a3e0000000000000000000000000008, ArenaMemory.umod): mounted"
first_visit=$(line_number "$output" "] Arena Memory: visit 1")
saved=$(line_number "$output" "] Arena Memory: visits saved")
french=$(line_number "$output" "== Running the sample game again in French")
carried=$(line_number "$output" "] Arena Memory: visit 3")
if [ -z "$first_visit" ] || [ -z "$saved" ] || [ -z "$french" ] || [ -z "$carried" ] \
  || [ "$first_visit" -ge "$saved" ] || [ "$saved" -ge "$french" ] || [ "$french" -ge "$carried" ]; then
  fail "Arena Memory must save its visits when its world ends and load them at the next run"
fi
ready=$(line_number "$output" "   Ready - ")
playing=$(line_number "$output" "   World /Game/Maps/Arena begins play (Mods ready: yes)")
over=$(line_number "$output" "   Round over after 3.0 seconds of game time")
if [ -z "$ready" ] || [ -z "$playing" ] || [ -z "$over" ] || [ "$ready" -ge "$playing" ] || [ "$playing" -ge "$over" ]; then
  fail "the game map must begin play after Ready and before the round ends (lines ${ready:-none}, ${playing:-none}, ${over:-none})"
fi
# Each loaded Mod's entry starts in mount order before the game map's game mode begins play (and
# already on the loading map that plays when the Mods become ready), spawns its start-up actor, and
# stops when the world ends, in reverse mount order.
started=$(line_number "$output" "   Started mod mod.5a3e0000000000000000000000000001")
started_extras=$(line_number "$output" "   Started mod mod.5a3e0000000000000000000000000002")
expect_line "$output" "   Quorvel Actor began: Hello Arena banner (/QV_5A3E0000000000000000000000000001/Blueprints/BP_HelloBanner.BP_HelloBanner_C)"
expect_line "$output" "   Quorvel Actor began: Arena Extras crate (/QV_5A3E0000000000000000000000000002/Blueprints/BP_ExtraCrate.BP_ExtraCrate_C)"
stopped_extras=$(last_line_number "$output" "   Stopped mod mod.5a3e0000000000000000000000000002")
stopped=$(last_line_number "$output" "   Stopped mod mod.5a3e0000000000000000000000000001")
if [ -z "$started" ] || [ -z "$started_extras" ] || [ -z "$stopped" ] || [ -z "$stopped_extras" ] || [ -z "$playing" ] || [ -z "$over" ] \
  || [ "$started" -ge "$started_extras" ] || [ "$started_extras" -ge "$playing" ] || [ "$over" -ge "$stopped_extras" ] || [ "$stopped_extras" -ge "$stopped" ]; then
  fail "the entries must start in mount order before the game map plays and stop in reverse order after the round"
fi
grep -q "Started mod mod.5a3e0000000000000000000000000004" <<<"$output" && fail "the tampered Mod's entry must not start"
# A tool asked the running game over its bridge before the round began.
expect_line "$output" "   validate_package HelloArena.umod: verified (mod.5a3e0000000000000000000000000001 1.0.0, 2 catalog types)"
grep -q "^   hello: game sample.game 1.0.0, Contract [0-9a-f]\{64\}, API version 3, [0-9]* published types$" <<<"$output" || fail "no hello line"
expect_line "$output" "   get_contract: asset roots /Game/; public maps /Game/Maps/Arena, /Game/Maps/Plaza"
asked=$(line_number "$output" "== A tool asked the running game over its bridge")
held=$(line_number "$output" "   The round starts")
[ -n "$asked" ] && [ -n "$held" ] || fail "the round must wait for the tool, and the tool's answers must be shown"
for phase in Discovering Preparing Mounting Applying; do
  grep -q "^   $phase" <<<"$output" || fail "no $phase line"
done
# Two games on this machine: the client, holding no Mods, is refused, downloads and verifies the
# server's Mod set, and joins with it; it ends when the server's round is over.
expect_line "$output" "== The client joined the server with its Mod set"
expect_line "$output" "   Client: Connection: QV2035: prepare the current server Mod set before joining"
grep -q "^   Client: Session: Ready, \([0-9]*\) of \1 bytes - Verified server Mod set ready$" <<<"$output" || fail "the client's Mod set must become ready"
grep -q "^   Client: Session: Applying, \([0-9]*\) of \1 bytes$" <<<"$output" || fail "the client must download the whole set before applying it"
grep -q "^   Client: Session: mod.5a3e0000000000000000000000000001 1.0.0, \([0-9]*\) of \1 bytes, verified$" <<<"$output" || fail "Hello Arena must be downloaded and verified"
grep -q "^   Server: A player joined from 127.0.0.1:[0-9]* with 127.0.0.1:[0-9]*[^ ]*?QuorvelSet=[0-9a-f]\{64\}$" <<<"$output" || fail "the server must admit the client with its set"
refused=$(line_number "$output" "   Client: Connection: QV2035")
prepared=$(line_number "$output" "   Client: Session: Ready, ")
joined=$(grep -n "^   Client: Joined /Game/Maps/Arena at 127.0.0.1:[0-9]* as a client$" <<<"$output" | head -1 | cut -d: -f1)
ended=$(line_number "$output" "   Client: The server ended the game")
if [ -z "$refused" ] || [ -z "$prepared" ] || [ -z "$joined" ] || [ -z "$ended" ] \
  || [ "$refused" -ge "$prepared" ] || [ "$prepared" -ge "$joined" ] || [ "$joined" -ge "$ended" ]; then
  fail "the client must be refused, prepare the set, join, and end with the server's game"
fi
# A third player whose game runs Hello Arena alone is refused as well; its process cannot switch to
# the server's set, so it writes a recovery profile and ends; the game started again with the
# profile prepares the set from its cache and joins the server.
expect_line "$output" "== The third player's game, started again with its recovery profile, joined the server with its Mod set"
expect_line "$output" "   Third player: Connection: QV2035: prepare the current server Mod set before joining"
grep -q "^   Third player: Session: RestartRequired, \([0-9]*\) of \1 bytes - QV2024: loaded packages require session recovery before switching Mod sets$" <<<"$output" \
  || fail "the third player's first process must need a new process for the server's set"
grep -q "^   Third player: Session: a new game process continues with .*/Quorvel/SessionRecovery/[0-9a-f]\{64\}\.json$" <<<"$output" \
  || fail "the third player's first process must write its recovery profile"
grep -q "^   Third player again: Session: Ready, \([0-9]*\) of \1 bytes - Verified server Mod set ready$" <<<"$output" || fail "the restarted game's Mod set must become ready"
grep -q "^   Third player again: Entering .*QuorvelSet=[0-9a-f]\{64\} (recovered session)$" <<<"$output" || fail "the restarted game must enter the recovered server"
grep -q "^   Third player again: Joined /Game/Maps/Arena at 127.0.0.1:[0-9]* as a client$" <<<"$output" || fail "the restarted game must join the server"
grep -q "Third player again: Connection: QV2035" <<<"$output" && fail "the restarted game must join with the server's set at once"
[ "$(grep -c "^   Server: A player joined from " <<<"$output")" = 2 ] || fail "the server must admit two players"

# The user's own folder: only what is there is loaded.
mkdir -p "$WORK-Own"
rm -f "$WORK-Own"/*.umod
cp "$WORK/Published/HelloArena.umod" "$WORK-Own/"
own=$("$DEMO" --build "$BUILD" --work "$WORK-Run2" --mods "$WORK-Own" 2>&1)
status=$?
echo "$own"
[ "$status" = 0 ] || fail "the run on a user folder exited with $status"
expect_line "$own" "     Installed Mods: 1"
expect_line "$own" "     Mod Hello Arena 1.0.0 (mod.5a3e0000000000000000000000000001, HelloArena.umod): mounted"
expect_line "$own" "   Hero socket Muzzle on hand_r at (12.0, 0.0, 0.0)"
grep -q "Hero socket Grip_" <<<"$own" && fail "without Arena Gear the hero has only its own socket"
grep -q "Component Held of " <<<"$own" && fail "without Arena Gear no gear rack starts"
# Without Arena Rules, Arena Items and the author's Hello Arena (this is the sample as published) the
# host Blueprint and the item table are the game's own.
expect_line "$own" "   Host greets with 7"
expect_line "$own" "   Host computes 6 from 6, with 3 out"
expect_line "$own" "   Host counted 3 cheers"
expect_line "$own" "   Host counted 6 cheers after On Cheer's delay"
expect_line "$own" "   Pawn began play: yes; MoveForward(0.75) leaves Forward at 1.0000"
# The component and widget types the Contract publishes are made in play.
expect_line "$own" "   Published types in play: the score component registers on the pawn: yes; the scoreboard widget is made: yes"
expect_line "$own" "   Item Shield: count 0, weight 6.0, tag None, rarity Common"
grep -q "Item Lance" <<<"$own" && fail "without Arena Items the table has only the game's rows"
grep -q "Arena Rules: the crowd roars" <<<"$own" && fail "without Arena Rules the cheer event runs the host's own code"
expect_line "$own" "   validate_package HelloArena.umod: verified (mod.5a3e0000000000000000000000000001 1.0.0, 2 catalog types)"

"$DEMO" --build "$BUILD" --mods "$WORK-Missing" >/dev/null 2>&1
status=$?
[ "$status" = 2 ] || fail "a missing --mods folder must exit with 2, not $status"

rm -rf "$WORK-Own" "$WORK-Run2" "$WORK-Key"
[ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
