#!/usr/bin/env bash
# Refused exports through the Mod editor: on a workspace of the sample SDK (the author's road's
# workspace, with the RefusedAuthor program) the author changes BP_Host's Tally, which the Contract
# does not open to overrides, and in a second workspace makes On Cheer wait on a latent call that no
# event executor runs. Each save succeeds; the build's bake refuses with the exact text, the editor
# ends with 1, and neither a catalog nor an export file is written. A third run refuses a workspace
# whose files were broken outside the editor with its three findings, in order.
#
#   AuthorRefusedTest.sh <build folder>
set -euo pipefail

BUILD=$(cd "${1:?usage: AuthorRefusedTest.sh <build folder>}" && pwd)
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/AuthorRefused.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export QUORVEL_PUBLISHER_KEY=$WORK/PublisherKey.pem

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

EXPORT=$WORK/Game/Mods/ArenaRules.umod
BAKED=$WORK/Road/Author/Tool/Workspaces/mod.5a3e0000000000000000000000000006/SDK/Saved/Quorvel/Build/QV_5A3E0000000000000000000000000006/Bake

# Runs the refused author (the arguments after the first three go to the author's road) and checks that the
# editor ends with 1 after printing the line Saved of its change of What, that the bake ran and
# refused the export with Refusal (an extended regular expression), and that neither a catalog nor
# an export file was written. A notification the editor showed meanwhile (its SDK compatibility check
# runs on its own time) may follow the failure on its line.
refused_export() {
  local saved=$1 what=$2 refusal=$3 status=0 out
  shift 3
  out=$(bash "$HERE/AuthorRoad.sh" --build "$BUILD" --work "$WORK/Road" --export "$EXPORT" --mod ArenaRules --author "$BUILD/Samples/Demo/RefusedAuthor" "$@" 2>&1) || status=$?
  echo "$out"
  [ "$status" = 1 ] || fail "the editor ended with $status, not 1"
  grep -qxF "$saved" <<<"$out" || fail "the author's change of $what was not saved as an override"
  grep -qxE "   Export failed\. \(Compile Blueprints and Mod changes, \[01b-bake-catalog\] $refusal, $EXPORT, Elapsed: [0-9,]+ seconds\)(; also shown: .*)?" <<<"$out" \
    || fail "no export failure with the text: $refusal"
  [ -d "$BAKED/Out" ] || fail "the bake did not run"
  [ ! -e "$BAKED/Out/catalog.json" ] || fail "the refused bake wrote a catalog"
  [ ! -e "$EXPORT" ] || fail "the refused export wrote $EXPORT"
}

refused_export "   set Tally of /Game/Blueprints/BP_Host.BP_Host to return 2 and saved it; the Mod overrides /Game/Blueprints/BP_Host" Tally \
  "QV1655: changed function is not open for override: /Game/Blueprints/BP_Host.BP_Host :: Tally"

# The author makes On Cheer wait for a quiet crowd, a latent call of the game's that Mods may
# make, but that no event executor can run: the bake refuses the event, naming the call's node.
refused_export "   made On Cheer of /Game/Blueprints/BP_Host.BP_Host wait for a quiet crowd after its Delay and saved it; the Mod overrides /Game/Blueprints/BP_Host" "On Cheer" \
  "QV1660: event node requires an execution adapter: /Game/Blueprints/BP_Host.BP_Host NodeGuid=[0-9A-F]{32} :: K2Node_CallFunction_[0-9]+" -- -AuthorWaitForQuiet
# Hello Arena's author saves good work, but the workspace's files were edited outside the editor
# before it opened: the manifest template lists a Blueprint that is not there, a mesh package copied
# from the game's refers to a package no path of the Contract opens, and a Blueprint derives from
# BP_Host, which the Contract does not open to inheritance. The bake refuses all three together.
break_workspace() {
  local mod=$1 plugin
  plugin=$(basename "$mod")
  mkdir -p "$mod/Content/Props" "$mod/Content/Blueprints"
  # The package body is text after a summary that ends with the body's size in bytes.
  perl -e 'local $/; open my $in, "<:raw", $ARGV[0] or die; my $bytes = <$in>; my $at = index($bytes, "TextPackage 1\n"); die if $at < 4;
    my $body = substr($bytes, $at); $body =~ s{/Game/SourceSamples/SM_Source}{$ARGV[2]/Props/SM_Borrowed}g; $body =~ s{"SM_Source"}{"SM_Borrowed"}g;
    $body =~ s{^(TextPackage 1\nPackage "[^"]*"\n)}{$1Dependency "/Elsewhere/Props/SM_Hidden" Game\n} or die;
    open my $out, ">:raw", $ARGV[1] or die; print $out substr($bytes, 0, $at - 4), pack("l<", length $body), $body' \
    "$BUILD/Samples/Dist/SampleGameSDK/Content/SourceSamples/SM_Source.uasset" "$mod/Content/Props/SM_Borrowed.uasset" "/$plugin"
  printf '{"Class": "/Script/Engine.Blueprint", "Properties": {"ParentClass": "/Game/Blueprints/BP_Host.BP_Host_C"}}\n' >"$mod/Content/Blueprints/BP_Loose.json"
  sed -i "s|}\$|,\"additionalAssets\":[\"/$plugin/Blueprints/BP_Gone\",\"/$plugin/Props/SM_Borrowed\",\"/$plugin/Blueprints/BP_Loose\"],\"publishedMaps\":[]}|" "$mod/manifest.template.json"
}
export -f break_workspace
export BUILD
P=/QV_5A3E0000000000000000000000000001
HELLO=$WORK/Game/Mods/HelloArena.umod
status=0
out=$(bash "$HERE/AuthorRoad.sh" --build "$BUILD" --work "$WORK/Hello" --export "$HELLO" --edit break_workspace 2>&1) || status=$?
echo "$out"
[ "$status" = 1 ] || fail "the editor ended with $status, not 1"
grep -qxF "   saved the entry Blueprint $P/__QuorvelInternal/BP_ModEntry starting $P/Blueprints/BP_HelloBanner.BP_HelloBanner_C" <<<"$out" \
  || fail "the author's entry was not saved"
grep -qxE "   Export failed\. \(Compile Blueprints and Mod changes, \[01b-bake-catalog\] QV2309: missing Mod asset: $P/Blueprints/BP_Gone, QV2304: undeclared external asset dependency: /Elsewhere/Props/SM_Hidden \[referenced by $P/Props/SM_Borrowed\], $P/Blueprints/BP_Loose\.BP_Loose :: Class :: QV2201: first non-mod parent requires an inheritable public type or a permitted authoring base, $HELLO, Elapsed: [0-9,]+ seconds\)(; also shown: .*)?" <<<"$out" \
  || fail "no export failure with the three findings in order"
# The editor's log gives the refusal as three lines, in the order the bake found them.
expected="   | LogQuorvel: Display: [Mod] QV2309: missing Mod asset: $P/Blueprints/BP_Gone
   | LogQuorvel: Display: [Mod] QV2304: undeclared external asset dependency: /Elsewhere/Props/SM_Hidden [referenced by $P/Props/SM_Borrowed]
   | LogQuorvel: Display: [Mod] $P/Blueprints/BP_Loose.BP_Loose :: Class :: QV2201: first non-mod parent requires an inheritable public type or a permitted authoring base"
[ "$(grep -F -A2 -m1 '   | LogQuorvel: Display: [Mod] QV2309: ' <<<"$out")" = "$expected" ] || fail "the refusal is not the three lines in order"
HELLO_BAKED=$WORK/Hello/Author/Tool/Workspaces/mod.5a3e0000000000000000000000000001/SDK/Saved/Quorvel/Build/QV_5A3E0000000000000000000000000001/Bake
[ -d "$HELLO_BAKED/Out" ] || fail "the bake did not run"
[ ! -e "$HELLO_BAKED/Out/catalog.json" ] || fail "the refused bake wrote a catalog"
[ ! -e "$HELLO" ] || fail "the refused export wrote $HELLO"
[ "$failures" = 0 ] || exit 1
echo "PASS"
