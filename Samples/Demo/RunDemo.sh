#!/usr/bin/env bash
# The demo: publish the sample Mods with QuorvelTool, add one tampered copy, let scripted authors
# export Arena Gear, Arena Items, Arena Rules and Hello Arena from the headless Mod editor (another
# changes the game's host pawn and exports it into a game of its own, and another follows a
# republished SDK), and run the sample game headless on them, phase by phase, with a summary at the
# end; then a server and a client game on this machine, the client without Mods preparing the
# server's Mod set before it joins, and a third player whose game holds a Mod of its own, which needs
# a new game process for the server's set.
#
#   RunDemo.sh --build <build folder> [--mods <folder of .umod packages>] [--work <scratch folder>]
#
# With --mods the game runs on those packages instead of the published samples. The exit code is
# the game's (non-zero when the game fails), or 2 for a wrong command line.
set -euo pipefail

SAMPLES=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD="" MODS="" WORK=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD=${2:?--build needs a folder}; shift 2 ;;
    --mods) MODS=${2:?--mods needs a folder}; shift 2 ;;
    --work) WORK=${2:?--work needs a folder}; shift 2 ;;
    *) echo "usage: RunDemo.sh --build <build folder> [--mods <folder>] [--work <folder>]" >&2; exit 2 ;;
  esac
done
[ -n "$BUILD" ] || { echo "RunDemo.sh: --build is required" >&2; exit 2; }
BUILD=$(cd "$BUILD" && pwd)
WORK=${WORK:-$BUILD/Samples/DemoRun}
TOOL=$BUILD/Tools/QuorvelTool/QuorvelTool
TAMPER=$BUILD/Samples/Demo/TamperPackage
PROBE=$BUILD/Samples/Demo/BridgeProbe
if [ -n "$MODS" ]; then
  [ -d "$MODS" ] || { echo "RunDemo.sh: no such folder: $MODS" >&2; exit 2; }
  MODS=$(cd "$MODS" && pwd)
fi

say() { printf '%s\n' "$*"; }
now() { printf '%s' "${EPOCHREALTIME/./}"; }

# A fresh copy of the shipped game in the folder $1, so caches and settings of earlier runs play no
# part: no saves, no Mods. Games that run at the same time need bridge pipes of their own names:
# the copy's is $2.
fresh_game() {
  rm -rf "$1"
  mkdir -p "$1"
  cp -r "$BUILD/Samples/Dist/Engine" "$BUILD/Samples/Dist/SampleGame" "$1/"
  rm -rf "$1/SampleGame/Saved" "$1/SampleGame/Mods"
  mkdir -p "$1/SampleGame/Mods"
  sed -i "s/^BridgePipeName=.*/BridgePipeName=$2/" "$1/SampleGame/Config/DefaultGame.ini"
}

PIPE=SampleGameBridge-$$
fresh_game "$WORK" "$PIPE"
PROJECT=$WORK/SampleGame/SampleGame.uproject
GAME=$WORK/SampleGame/Binaries/Linux/SampleGame
mkdir -p "$WORK/Published"

if [ -n "$MODS" ]; then
  say "== Mods from $MODS"
  shopt -s nullglob
  packages=("$MODS"/*.umod)
  [ ${#packages[@]} -gt 0 ] || say "   (no .umod packages there)"
  for package in "${packages[@]}"; do
    cp "$package" "$WORK/SampleGame/Mods/"
    say "   $(basename "$package")"
  done
else
  # The publisher key lives outside the repository's tracked files; the tool makes it on first use.
  export QUORVEL_PUBLISHER_KEY=${QUORVEL_PUBLISHER_KEY:-$BUILD/Samples/PublisherKey.pem}
  say "== Publishing the sample Mods with QuorvelTool (publisher key: $QUORVEL_PUBLISHER_KEY)"
  for source in "$SAMPLES"/Mods/*/project.json; do
    name=$(basename "$(dirname "$source")")
    # The patches of Arena Gear, Arena Items and Arena Rules are their authors' work in the Mod
    # editor, below.
    case "$name" in ArenaGear|ArenaItems|ArenaRules) continue ;; esac
    plugin=$(sed -n 's/.*"namespace": *"\([^"]*\)".*/\1/p' "$source")
    "$TOOL" build --project "$PROJECT" --mod-project "$source" --engine "$WORK" --plugin "$plugin" \
      --output "$WORK/Published" --stage-only --package-type public >"$WORK/Published/$name.build.log" 2>&1 \
      || { say "   $name: build failed"; cat "$WORK/Published/$name.build.log"; exit 1; }
    "$TOOL" publish --stage "$WORK/SampleGame/Saved/Quorvel/Build/$plugin" --output "$WORK/Published" \
      --package-file "$WORK/Published/$name.umod" --mod-project "$source" >"$WORK/Published/$name.publish.log" 2>&1 \
      || { say "   $name: publish failed"; cat "$WORK/Published/$name.publish.log"; exit 1; }
    say "   $(grep '^Published ' "$WORK/Published/$name.publish.log")"
  done
  # The author of Arena Gear gives the game's hero a grip socket and a weapon slot group in the
  # headless Mod editor on the game's SDK and exports the Mod; the build bakes both into its socket
  # and slot patches under Arena Gear's runtime names, bound in its name map.
  say "== Arena Gear's author: the headless Mod editor on the sample SDK exports Arena Gear"
  "$SAMPLES/Demo/AuthorRoad.sh" --build "$BUILD" --work "$WORK/GearRoad" --export "$WORK/Published/ArenaGear.umod" --mod ArenaGear \
    --author "$BUILD/Samples/Demo/GearAuthor" || { say "   the author's export failed"; exit 1; }
  # The author of Arena Items changes cells of the game's item table and adds a row in the headless
  # Mod editor and exports the Mod; the build bakes the changed cells and the new row's cells into
  # its table patch.
  say "== Arena Items' author: the headless Mod editor on the sample SDK exports Arena Items"
  "$SAMPLES/Demo/AuthorRoad.sh" --build "$BUILD" --work "$WORK/ItemsRoad" --export "$WORK/Published/ArenaItems.umod" --mod ArenaItems \
    --author "$BUILD/Samples/Demo/ItemsAuthor" || { say "   the author's export failed"; exit 1; }
  # The author of Arena Rules changes the body of the game's host Blueprint's Greet and of its
  # event On Cheer in the headless Mod editor and exports the Mod; the build bakes both into its
  # function patch.
  say "== Arena Rules' author: the headless Mod editor on the sample SDK exports Arena Rules"
  "$SAMPLES/Demo/AuthorRoad.sh" --build "$BUILD" --work "$WORK/RulesRoad" --export "$WORK/Published/ArenaRules.umod" --mod ArenaRules \
    --author "$BUILD/Samples/Demo/ArenaRulesAuthor" || { say "   the author's export failed"; exit 1; }
  rm -rf "$WORK/SampleGame/Saved"
  # Every sample goes into the Mods folder, except Arena Decor, which goes in only as a copy whose
  # content.pak was changed after signing, and French Texts, which the player imports in the menu.
  for package in "$WORK"/Published/*.umod; do
    case "$(basename "$package")" in
      ArenaDecor.umod|FrenchTexts.umod) ;;
      *) cp "$package" "$WORK/SampleGame/Mods/" ;;
    esac
  done
  "$TAMPER" "$WORK/Published/ArenaDecor.umod" "$WORK/SampleGame/Mods/ArenaDecor-Tampered.umod"
  say "   ArenaDecor-Tampered.umod: a copy of Arena Decor with one byte of content.pak changed"

  # An author opens Hello Arena in the headless Mod editor on the game's SDK, adds a socket to the
  # game's hero mesh, rewires the game's host Blueprint, changes a cell of its item table, makes
  # the Mod's entry anew, saves and exports it into the Mods folder (the build bakes the socket into
  # a patch under the Mod's runtime name, the Blueprint's change into a function patch and the cell
  # into a table patch); the game below runs the author's export.
  say "== The author's road: the headless Mod editor on the sample SDK exports Hello Arena"
  "$SAMPLES/Demo/AuthorRoad.sh" --build "$BUILD" --work "$WORK/AuthorRoad" --export "$WORK/SampleGame/Mods/HelloArena.umod" \
    || { say "   the author's export failed"; exit 1; }

  # An author tries the game's rules for a Mod's Blueprints in the same kind of workspace: the
  # lifecycle Blueprint, the parent picker, the action menu and a save the Contract refuses.
  say "== The game's rules for a Mod's Blueprints, tried by an author in the headless Mod editor"
  "$SAMPLES/Demo/AuthorRoad.sh" --build "$BUILD" --work "$WORK/AuthorRules" --export "$WORK/AuthorRules.umod" --author "$BUILD/Samples/Demo/RulesAuthor" \
    || { say "   the author's session stopped early"; exit 1; }

  # An author plays Hello Arena in the editor with the SDK's test profile: a map the Contract does
  # not publish and an unknown profile are refused, and the crate the Mod gave a socket plays as
  # its runtime copy with the socket under the Mod's runtime name; the end of play puts it all back.
  say "== Play in the editor: the author plays Hello Arena with the SDK's test profile"
  "$SAMPLES/Demo/AuthorRoad.sh" --build "$BUILD" --work "$WORK/AuthorPlay" --export "$WORK/AuthorPlay.umod" --author "$BUILD/Samples/Demo/PlayAuthor" \
    || { say "   the author's session stopped early"; exit 1; }

  # An author changes the game's host pawn, whose MoveForward event alone the Contract opens to
  # Mods: the graph editor refuses a change of its Tick and the save refuses one made behind its
  # back, with the reason; the author's MoveForward plays in the editor. In the published plaza the
  # author may move the crate, but not save a changed sign, and saves the plaza with the crate moved.
  # The build bakes the pawn's change into a function patch and packs the plaza as the Mod's map
  # override; a fresh copy of the game with only the author's export runs both.
  say "== The host pawn: an author changes its permitted MoveForward, is refused its Tick, plays and exports"
  PAWN=$WORK/PawnGame
  fresh_game "$PAWN" "$PIPE-Pawn"
  "$SAMPLES/Demo/AuthorRoad.sh" --build "$BUILD" --work "$WORK/AuthorPawn" --export "$PAWN/SampleGame/Mods/HelloArena.umod" \
    --author "$BUILD/Samples/Demo/PawnAuthor" | grep -v '^   the bake selected ' || { say "   the author's session stopped early"; exit 1; }
  while IFS= read -r line; do
    case "$line" in
      *"LogSampleGame: "*"Pawn "*|*"LogSampleGame: "*": Mod "*|*"LogQuorvel: Error: "*) say "   game with the author's pawn: ${line#*: *: }" ;;
    esac
  done < <("$PAWN/SampleGame/Binaries/Linux/SampleGame" "$PAWN/SampleGame/SampleGame.uproject" 2>&1)
  # The author's export overrides the plaza: the game plays it with the crate where the author put it.
  while IFS= read -r line; do
    case "$line" in
      *"LogSampleGame: "*"Plaza: "*|*"LogQuorvel: Error: "*) say "   plaza with the author's override: ${line#*: *: }" ;;
    esac
  done < <("$PAWN/SampleGame/Binaries/Linux/SampleGame" "$PAWN/SampleGame/SampleGame.uproject" -GameURL=/Game/Maps/Plaza 2>&1)

  # The game republishes its SDK while an author works on a Mod: the editor plans the update once
  # the file stays quiet, keeps the author's unsaved edit of an SDK asset, reloads the rest and
  # registers the read-only policies again; a changed plugin asks for a restart, and an update the
  # workspace cannot take locks editing.
  say "== Republishing the SDK while an author works: live SDK sync in the headless Mod editor"
  "$SAMPLES/Demo/AuthorSync.sh" --build "$BUILD" --work "$WORK/AuthorSync" \
    || { say "   the author's session stopped early"; exit 1; }
fi

# While the game runs, a tool asks it over the bridge; the round waits until the tool is done.
probe_package=""
if [ -n "$MODS" ]; then
  shopt -s nullglob
  own=("$WORK"/SampleGame/Mods/*.umod)
  [ ${#own[@]} -gt 0 ] && probe_package=${own[0]}
else
  probe_package=$WORK/Published/HelloArena.umod
fi
game_args=("$PROJECT")
if [ -z "$MODS" ]; then
  # In the menu the player disables Hello Arena, which Arena Extras requires (both stop, the
  # dependent first; the author's Hello Arena overrides the hero's mesh, which stays loaded, so its
  # unload waits for a restart), enables Arena Extras again (both start) and imports French Texts
  # from outside the Mods folder.
  game_args+=(-MenuDisable=mod.5a3e0000000000000000000000000001 -MenuEnable=mod.5a3e0000000000000000000000000002
    "-MenuImport=$WORK/Published/FrenchTexts.umod")
fi
if [ -n "$probe_package" ]; then
  game_args+=("-HoldRoundUntil=$WORK/BridgeDone")
  "$PROBE" "$PIPE" "$probe_package" "$WORK/BridgeProbe" "$WORK/BridgeDone" >"$WORK/BridgeProbe.log" 2>&1 &
  probe_pid=$!
fi

say "== Running the sample game headless"
declare -A started=()
order=()
mark() { if [ -z "${started[$1]:-}" ]; then started[$1]=$(now); order+=("$1"); fi; }
mark Start
status=0
while IFS= read -r line; do
  case "$line" in
    *"LogSampleGame: "*"Installed Mods:"*|*"LogSampleGame: "*": Mod "*)
      say "     ${line#*LogSampleGame: *: }" ;;
    *"LogSampleGame: "*"Mods: "*)
      phase=${line#*Mods: }; phase=${phase%% *}
      mark "$phase"
      say "   ${line#*Mods: }" ;;
    *"LogSampleGame: "*"World /Game/Maps/Arena begins play"*)
      mark Playing
      say "   ${line#*LogSampleGame: *: }" ;;
    *"LogQuorvel: "*"Started mod "*|*"LogQuorvel: "*"Stopped mod "*|*"LogQuorvel: "*"Quorvel Actor began: "*)
      # What the Mods' entries do in the world: start, spawn their actors, stop with the world.
      say "   ${line#*LogQuorvel: *: }" ;;
    *"LogBlueprintUserMessages: "*)
      # What the Mods' Blueprints print from their own code.
      say "   ${line#*LogBlueprintUserMessages: }" ;;
    *"LogSampleGame: "*|*"LogQuorvel: Error: "*|*"Error: "*)
      say "   ${line#*: *: }" ;;
    *"LogExit: "*"Shutting down"*)
      mark Shutdown
      say "   Shutting down" ;;
  esac
done < <("$GAME" "${game_args[@]}" 2>&1; echo "LogDemo: exit $?")
mark End
status=$(grep -o 'Exiting with status [0-9]*' "$WORK/SampleGame/Saved/Logs/SampleGame.log" | tail -1 | grep -o '[0-9]*$' || echo 1)

probe_status=0
if [ -n "$probe_package" ]; then
  # A game that ended without waiting for the tool (it failed early) leaves it nothing to ask.
  [ -f "$WORK/BridgeDone" ] || kill "$probe_pid" 2>/dev/null || true
  wait "$probe_pid" || probe_status=$?
  say "== A tool asked the running game over its bridge"
  while IFS= read -r line; do say "   $line"; done <"$WORK/BridgeProbe.log"
fi

say "== Summary"
phases=(Start Discovering Preparing Mounting Applying Ready Playing Shutdown End)
labels=("Engine start-up" "Discovering" "Preparing" "Mounting" "Applying" "Ready to game map" "Playing" "Shut-down")
for i in "${!labels[@]}"; do
  from=${started[${phases[$i]}]:-}
  to=""
  for j in $(seq $((i + 1)) $((${#phases[@]} - 1))); do
    to=${started[${phases[$j]}]:-}
    [ -n "$to" ] && break
  done
  if [ -n "$from" ] && [ -n "$to" ]; then
    printf '   %-24s %8.3f s\n' "${labels[$i]}" "$(( to - from ))e-6"
  fi
done
say "   Game log: $WORK/SampleGame/Saved/Logs/SampleGame.log"
if [ "$status" != 0 ]; then
  say "== The game failed (exit status $status)"
  exit "$status"
fi
say "== The game ended normally"
if [ "$probe_status" != 0 ]; then
  say "== The bridge did not answer as it should (see above)"
  exit 1
fi

# The same Mods once more with the player's language French: the published game texts show the
# French Texts Mod's translations, the sign of Arena Extras shows its own label in the French that
# Arena Extras carries, and Arena Memory finds what it saved in the first run.
say "== Running the sample game again in French (-culture=fr)"
while IFS= read -r line; do
  case "$line" in
    *"LogSampleGame: "*"Banner: "*|*"LogSampleGame: "*": Mod "*|*"LogQuorvel: Error: "*)
      say "   ${line#*: *: }" ;;
    *"LogBlueprintUserMessages: "*"Arena Memory: "*|*"LogBlueprintUserMessages: "*"Arena Extras sign: "*)
      say "   ${line#*LogBlueprintUserMessages: }" ;;
  esac
done < <("$GAME" "$PROJECT" -culture=fr 2>&1)
status=$(grep -o 'Exiting with status [0-9]*' "$WORK/SampleGame/Saved/Logs/SampleGame.log" | tail -1 | grep -o '[0-9]*$' || echo 1)
if [ "$status" != 0 ]; then
  say "== The French run failed (exit status $status)"
  exit "$status"
fi
say "== The French run ended normally"

# The game opens its published plaza: the map's saved level with its sign and its crate, and its
# Level Blueprint, whose OpenGate the game runs as the plaza's gate trigger would.
say "== Visiting the plaza: the game opens /Game/Maps/Plaza"
while IFS= read -r line; do
  case "$line" in
    *"LogSampleGame: "*"World /Game/Maps/Plaza begins play"*|*"LogSampleGame: "*"Plaza: "*|*"LogQuorvel: Error: "*) say "   ${line#*: *: }" ;;
  esac
done < <("$GAME" "$PROJECT" -GameURL=/Game/Maps/Plaza 2>&1)
status=$(grep -o 'Exiting with status [0-9]*' "$WORK/SampleGame/Saved/Logs/SampleGame.log" | tail -1 | grep -o '[0-9]*$' || echo 1)
if [ "$status" != 0 ]; then
  say "== The plaza visit failed (exit status $status)"
  exit "$status"
fi
say "== The plaza visit ended normally"

# An author translates Hello Arena in the translation workbench of the headless Mod editor: adds
# French, gathers the Mod's texts (among them the Play text its entry announces through the game),
# trades them with a translator as ".po", translates the game's welcome text, saves and exports.
# Then a translation-only Mod: "translations create" makes Arena French, as the launcher's
# Create-a-Mod form has the tool make it; another author translates the game's "Round over" in it,
# saves and exports it beside the published sample Mods. A fresh copy of the game with only the two
# exports shows both in French, the entry's own text too.
if [ -z "$MODS" ]; then
  say "== The translation workbench: an author translates Hello Arena, the game shows it in French"
  TRANSLATED=$WORK/Translated
  fresh_game "$TRANSLATED" "$PIPE-Translated"
  "$SAMPLES/Demo/AuthorRoad.sh" --build "$BUILD" --work "$WORK/AuthorTranslation" --export "$TRANSLATED/SampleGame/Mods/HelloArena.umod" \
    --author "$BUILD/Samples/Demo/TranslationAuthor" | grep -v '^   the bake ' || { say "   the author's translation stopped early"; exit 1; }

  say "== A translation-only Mod: \"translations create\" makes Arena French, an author translates and publishes it"
  ONLY=$WORK/ArenaFrench
  mkdir -p "$ONLY"
  QUORVEL_TOOL_DATA=$ONLY/Tool "$BUILD/Editor/QuorvelAuthoring/Distribution/Engine/Quorvel/Tools/QuorvelTool/QuorvelTool.exe" translations create \
    --sdk "$BUILD/Samples/Dist/SampleGame.qvsdk" --editor-root "$BUILD/Editor/QuorvelAuthoring/Distribution" --name "Arena French" \
    --author-name "Sample Studio" --output-file "$ONLY/Arena French.umod" >"$ONLY/create.log" 2>&1 \
    || { say "   translations create failed"; cat "$ONLY/create.log"; exit 1; }
  say "   translations create made $ONLY/Arena French.umod (modType $(sed -n 's/.*"modType": *"\([^"]*\)".*/\1/p' "$ONLY/Arena French.umod" | head -1))"
  "$SAMPLES/Demo/AuthorRoad.sh" --build "$BUILD" --work "$ONLY/Road" --export "$WORK/Published/ArenaFrench.umod" \
    --author "$BUILD/Samples/Demo/TranslationAuthor" --source "$ONLY/Arena French.umod" -- -AuthorTranslationOnly | grep -v '^   the bake ' \
    || { say "   the translation-only Mod's author stopped early"; exit 1; }
  cp "$WORK/Published/ArenaFrench.umod" "$TRANSLATED/SampleGame/Mods/"
  say "== The game in French with the two translated Mods"
  while IFS= read -r line; do
    case "$line" in
      *"LogSampleGame: "*"Banner: "*|*"LogSampleGame: "*": Mod "*|*"LogQuorvel: Error: "*) say "   game in French: ${line#*: *: }" ;;
      *"LogBlueprintUserMessages: "*"Arena announcement: "*) say "   game in French: ${line#*LogBlueprintUserMessages: }" ;;
    esac
  done < <("$TRANSLATED/SampleGame/Binaries/Linux/SampleGame" "$TRANSLATED/SampleGame/SampleGame.uproject" -culture=fr 2>&1)
fi

# Two games on this machine: a server that hosts the arena with the Mods, and a client whose Mods
# folder is empty. The client's first join is refused, it downloads and verifies the server's Mod
# set, joins with it, and ends when the server ends the game. Then a third player, whose game runs a
# Mod of its own, prepares the server's set too: its process cannot switch sets, so it writes a
# recovery profile and ends, and the game started again with that profile joins the server.
say "== Two games on this machine: a server with the Mods and a client without any"
SERVER=$WORK/Server
CLIENT=$WORK/Client
RESTART=$WORK/Restart
for copy in "$SERVER" "$CLIENT" "$RESTART"; do
  fresh_game "$copy" "$PIPE-$(basename "$copy")"
done
shopt -s nullglob
if [ -n "$MODS" ]; then
  served=("$MODS"/*.umod)
else
  served=("$WORK"/Published/*.umod)
fi
for package in "${served[@]}"; do cp "$package" "$SERVER/SampleGame/Mods/"; done
# The third player's own Mod: Hello Arena (or the first package) of the server's set alone, so its
# set differs from the server's; a server set of one package has no third player.
third=0
if [ "${#served[@]}" -ge 2 ]; then
  third=1
  own=${served[0]}
  for package in "${served[@]}"; do [ "$(basename "$package")" = HelloArena.umod ] && own=$package; done
  cp "$own" "$RESTART/SampleGame/Mods/"
fi
# The game port, below the system's range of ephemeral ports; the Mod set travels on the next but one.
PORT=$((20000 + RANDOM % 9000))
HOLD=$WORK/ClientJoined
rm -f "$HOLD"
# A game's own log file gets every line as it is written; the waits below read the log files.
game_log() { echo "$1/SampleGame/Saved/Logs/SampleGame.log"; }
# Waits for a line in a game's log while that game runs. The waits follow the games' own progress,
# which a busy machine slows down: they end when the line appears or the game ends.
wait_for_line() {
  local log=$1 text=$2 pid=$3
  for _ in $(seq 1 6000); do
    grep -qF -- "$text" "$log" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -qF -- "$text" "$log" 2>/dev/null
}
"$SERVER/SampleGame/Binaries/Linux/SampleGame" "$SERVER/SampleGame/SampleGame.uproject" "-GameURL=/Game/Maps/Arena?listen" "-port=$PORT" \
  "-HoldRoundUntil=$HOLD" >"$WORK/Server.log" 2>&1 &
server_pid=$!
# The clients start once the server hosts its set (or has ended).
wait_for_line "$(game_log "$SERVER")" "Session: Hosting" "$server_pid"
"$CLIENT/SampleGame/Binaries/Linux/SampleGame" "$CLIENT/SampleGame/SampleGame.uproject" "-GameURL=127.0.0.1:$PORT" >"$WORK/Client.log" 2>&1 &
client_pid=$!
wait_for_line "$(game_log "$CLIENT")" "Joined /Game/Maps/Arena" "$client_pid"
restart_status=0
restarted_status=0
profile=
: >"$WORK/Restart.log"
if [ "$third" = 1 ]; then
  "$RESTART/SampleGame/Binaries/Linux/SampleGame" "$RESTART/SampleGame/SampleGame.uproject" "-GameURL=127.0.0.1:$PORT" >"$WORK/Restart.log" 2>&1 &
  restart_pid=$!
  for _ in $(seq 1 6000); do
    kill -0 "$restart_pid" 2>/dev/null || break
    sleep 0.1
  done
  wait "$restart_pid" || restart_status=$?
  # The game's launcher starts it again with the profile its first process wrote.
  profile=$(sed -n 's/.*Session: a new game process continues with //p' "$WORK/Restart.log" | tail -1)
  [ -n "$profile" ] || restarted_status=1
fi
: >"$WORK/Restarted.log"
if [ -n "$profile" ]; then
  "$RESTART/SampleGame/Binaries/Linux/SampleGame" "$RESTART/SampleGame/SampleGame.uproject" "-GameURL=127.0.0.1:$PORT" \
    "-QuorvelSessionProfile=$profile" >"$WORK/Restarted.log" 2>&1 &
  restarted_pid=$!
  wait_for_line "$(game_log "$RESTART")" "Joined /Game/Maps/Arena" "$restarted_pid"
fi
# Once the clients have joined, the server plays its round and ends the game.
touch "$HOLD"
client_status=0
server_status=0
wait "$client_pid" || client_status=$?
[ -n "$profile" ] && { wait "$restarted_pid" || restarted_status=$?; }
wait "$server_pid" || server_status=$?
show() {
  local who=$1 log=$2
  while IFS= read -r line; do
    case "$line" in
      *"LogSampleGame: "*"Session: "*|*"LogSampleGame: "*"Connection: "*|*"LogSampleGame: "*"Joined "*|*"LogSampleGame: "*"A player joined "*|\
      *"LogSampleGame: "*"Entering "*|*"LogSampleGame: "*"The server ended the game"*|*"LogSampleGame: "*"Round over"*|\
      *"LogQuorvel: Error: "*)
        say "   $who: ${line#*: *: }" ;;
    esac
  done <"$log"
}
show Server "$WORK/Server.log"
show Client "$WORK/Client.log"
show "Third player" "$WORK/Restart.log"
show "Third player again" "$WORK/Restarted.log"
say "   Server log: $WORK/Server.log"
say "   Client log: $WORK/Client.log"
say "   Third player's logs: $WORK/Restart.log, $WORK/Restarted.log"
if [ "$server_status" != 0 ] || [ "$client_status" != 0 ] || [ "$restart_status" != 0 ] || [ "$restarted_status" != 0 ]; then
  say "== The games failed (server exit status $server_status, client $client_status, third player $restart_status, then $restarted_status)"
  exit 1
fi
say "== The client joined the server with its Mod set"
if [ "$third" = 1 ]; then
  say "== The third player's game, started again with its recovery profile, joined the server with its Mod set"
fi
