#!/usr/bin/env bash
# The sample game's rules for a Mod's Blueprints, tried by an author in the headless Mod editor on a
# workspace of the sample SDK (the author's road's workspace, with the RulesAuthor program): the
# lifecycle Blueprint, the parent picker and creation check, the action menu and a refused save (a
# denied engine call, a closed call, a read-only variable passed by reference and an object of a
# game class the Contract does not publish).
# The author's transcript must read as below; node GUIDs and node numbers vary from run to run.
#
#   AuthorRulesTest.sh <build folder>
set -euo pipefail

BUILD=$(cd "${1:?usage: AuthorRulesTest.sh <build folder>}" && pwd)
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/AuthorRules.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

status=0
out=$(bash "$HERE/AuthorRoad.sh" --build "$BUILD" --work "$WORK/Road" --export "$WORK/Unused.umod" --author "$BUILD/Samples/Demo/RulesAuthor" 2>&1) || status=$?
got=$(grep -v '^   the headless editor ran for ' <<<"$out" \
  | sed -E 's/ NodeGuid=[0-9A-F]{32}$/ NodeGuid=<guid>/; s/ :: (K2Node_[A-Za-z]+)_[0-9]+ :: / :: \1_<n> :: /')

P=/QV_5A3E0000000000000000000000000001
B="$P/Gameplay/BP_Tinker.BP_Tinker :: K2Node_CallFunction_<n> ::"
M="$P/Gameplay/BP_Tinker.BP_Tinker :: K2Node_ConstructObjectFromClass_<n> ::"
expected=$(cat <<TEXT
   the default entry has OnModStop: no
   the Mod project's entryClass reads $P/Old.Old_C
   chose Mod lifecycle...: BlueprintEditor shows $P/__QuorvelInternal/BP_ModEntry.BP_ModEntry
   the entry has OnModStart: yes, OnModStop: yes
   the Mod project's entryClass reads $P/__QuorvelInternal/BP_ModEntry.BP_ModEntry_C
   compiled the handlers with 0 errors
   the running entry's Stage: 1 after start, 2 after stop
   the lifecycle gate passes: yes 
   chose Mod lifecycle... again: 1 edited asset(s), author lifecycle Blueprints: none
   the parent picker offers /Game/Blueprints/BP_ArenaRules.BP_ArenaRules_C: yes
   the parent picker offers /Script/QuorvelRuntime.QuorvelEntry: no
   the parent picker offers $P/__QuorvelInternal/BP_ModEntry.BP_ModEntry_C: no
   the parent picker offers /Game/Blueprints/BP_HostBase.BP_HostBase_C: no
   a second lifecycle Blueprint may be made: no QV3671: This Mod already has a lifecycle Blueprint. Open it from Mod tools > Mod lifecycle.
   with two copies the lifecycle gate passes: no
     QV3671: A Mod can have only one lifecycle Blueprint. Remove the extra lifecycle Blueprints before saving or exporting.
     $P/Gameplay/bp_AnotherLife.bp_AnotherLife
     $P/Gameplay/BP_LifeCopy.BP_LifeCopy
   with the copies removed the lifecycle gate passes: yes
   the action menu offers BFL_Arena_C.AddScore: yes
   the action menu offers BFL_Arena_C.ResetArena: no
   the action menu offers KismetSystemLibrary.ExecuteConsoleCommand: no
   the action menu offers KismetSystemLibrary.LaunchURL: no
   without a loadable Contract the action menu offers BFL_Arena_C.AddScore: no
   saved $P/Gameplay/BP_Tinker.BP_Tinker keeping to the Contract: yes
   placed calls of ExecuteConsoleCommand and ResetArena, passed RoundLimit through two reroutes into AddScore's by-reference Score and made an object of BP_HostBase_C
   the save succeeds: yes, the package stays dirty: no
   the export's check passes: no
     refused: $B QV2208: system capability denied: /Script/Engine.KismetSystemLibrary:ExecuteConsoleCommand NodeGuid=<guid>
     refused: $B QV2206: function call denied: /Game/Blueprints/BFL_Arena.BFL_Arena_C:ResetArena NodeGuid=<guid>
     refused: $B QV2210: mutable reference to read-only host variable: RoundLimit NodeGuid=<guid>
     refused: $M QV2211: class is not open for instantiation: /Game/Blueprints/BP_HostBase.BP_HostBase_C NodeGuid=<guid>
   removed both calls, the object and the link into AddScore: the save succeeds: yes, the package stays dirty: no
   the export's check passes: yes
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
