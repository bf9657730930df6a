#!/usr/bin/env bash
# The sample SDK's editor baselines and read-only dependency policies end to end. The staged SDK
# was sealed, described by the Mod editor's baselines commandlet and sealed again
# (Samples/SampleGame/BaselineSdk.cmake). On a copy of it the commandlet authenticates the sealed
# SDK and writes the same policy files and description again: merged into the copy's "sdk.json"
# they give the published bytes. On tampered copies it stops with its text, exit 1, and writes
# nothing. A second fresh copy elsewhere gives the same bytes again.
#
#   SdkBaselinesTest.sh <build folder>
set -euo pipefail

BUILD=$(cd "${1:?usage: SdkBaselinesTest.sh <build folder>}" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/SdkBaselines.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
WORK=$(cd "$WORK" && pwd -P)

EDITOR=$BUILD/Editor/QuorvelAuthoring/Distribution/Engine/Binaries/Win64/UnrealEditor
SEAL=$BUILD/Samples/SampleGame/SampleGameSealSdk
SDK=$BUILD/Samples/Dist/SampleGameSDK
POLICIES=Resources/Quorvel/SDKPolicyBaselines
PREFIX="QV4313: SDK read-only baseline "
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# What the published SDK carries: the plan's two dependencies, their policy files and the index.
for member in '"editorBaselines":' '"automaticReadOnlyPolicies":' '"resources/SDKPolicyBaselines/index.json":'; do
  grep -qF "$member" "$SDK/sdk.json" || fail "the sample SDK's sdk.json has no $member"
done
policy_files=$(find "$SDK/$POLICIES" -name '*.json' ! -name index.json | wc -l)
[ "$policy_files" = 2 ] || fail "the sample SDK has $policy_files policy files, not 2"

# copy <name>: a fresh copy of the sealed SDK.
copy() {
  rm -rf "${WORK:?}/$1"
  cp -a "$SDK" "$WORK/$1"
}

# describe <copy>: runs the baselines commandlet on it; sets status, line (its one log line) and out.
describe() {
  out=$WORK/$1.baselines.json
  rm -f "$out"
  status=0
  "$EDITOR" "$WORK/$1/QuorvelSDK.uproject" -run=QuorvelAuthorBaselines -DescribeSDKBaselines "-Out=$out" >"$WORK/$1.log" 2>&1 || status=$?
  line=$(sed -n 's/^LogQuorvel: Display: SDK Editor baselines: //p' "$WORK/$1.log")
}

# digest <file>
digest() { sha256sum "$1" | cut -d' ' -f1; }

# list <copy> <path> <object>: lists a file of the copy in the inventory's object with its own
# digest, and seals the inventory with a new receipt.
list() {
  local files=$WORK/$1/Doc/SDK_Files.json
  sed -i "s|\"$3\":{|\"$3\":{\"$2\":\"$(digest "$WORK/$1/$2")\",|" "$files"
  printf '{"filesSha256":"%s"}\n' "$(digest "$files")" >"$WORK/$1/Doc/SDK_Receipt.json"
}

# The sealed SDK: described again, the same policies and, merged, the same descriptor.
copy Sealed
describe Sealed
if [ "$status" != 0 ] || [ "$line" != "$out" ]; then
  fail "the commandlet refused the sealed SDK ($status): $line"
  grep -E 'Error|QV[0-9]{4}' "$WORK/Sealed.log" | head -20
else
  diff -r "$SDK/$POLICIES" "$WORK/Sealed/$POLICIES" >/dev/null || fail "the policy files written again differ from the published ones"
  "$SEAL" "$WORK/Sealed" --merge "$out"
  cmp -s "$SDK/sdk.json" "$WORK/Sealed/sdk.json" || fail "the description merged again gives another sdk.json"
  echo "the sealed SDK: described again with the same $policy_files policies, index and editor baselines"
fi

# pretty <file>: the engine's pretty JSON form: every line break is CRLF and lines indent with tabs
# only.
pretty() {
  [ -s "$1" ] && [ "$(tr -cd '\n' <"$1" | wc -c)" = "$(grep -c $'\r$' "$1")" ] && ! grep -q $'^\t* ' "$1"
}
pretty "$WORK/Sealed/$POLICIES/index.json" || fail "index.json is not in the pretty form (tabs, CRLF)"
pretty "$WORK/Sealed.baselines.json" || fail "the description is not in the pretty form (tabs, CRLF)"

# A second fresh copy in another folder: the same policy files, index and description, byte for byte.
copy "Second Copy"
describe "Second Copy"
if [ "$status" != 0 ] || [ "$line" != "$out" ]; then
  fail "the commandlet refused a second copy of the sealed SDK ($status): $line"
else
  diff -r "$SDK/$POLICIES" "$WORK/Second Copy/$POLICIES" >/dev/null || fail "the policy files of a second copy differ from the published ones"
  cmp -s "$WORK/Sealed.baselines.json" "$out" || fail "the description of a second copy differs from the first copy's"
  echo "a second copy: the same policies, index and description"
fi

# Tampered copies, each with its text.
tamper_byte() { printf 'x' >>"$WORK/$1/Content/Blueprints/BP_HostBase.uasset"; }
tamper_uexp() { printf 'segment' >"$WORK/$1/Content/Blueprints/BP_HostBase.uexp"; }
tamper_link_file() {
  mv "$WORK/$1/Content/Blueprints/BP_HostBase.uasset" "$WORK/$1.uasset"
  ln -s "$WORK/$1.uasset" "$WORK/$1/Content/Blueprints/BP_HostBase.uasset"
}
tamper_link_inventory() {
  mv "$WORK/$1/Doc/SDK_Files.json" "$WORK/$1.files.json"
  ln -s "$WORK/$1.files.json" "$WORK/$1/Doc/SDK_Files.json"
}
tamper_zeros() { printf '{"filesSha256":"%064d"}\n' 0 >"$WORK/$1/Doc/SDK_Receipt.json"; }
tamper_dll() {
  mkdir -p "$WORK/$1/Binaries/Win64"
  printf 'module' >"$WORK/$1/Binaries/Win64/Foo.dll"
  list "$1" Binaries/Win64/Foo.dll files
}
tamper_device() {
  printf 'device' >"$WORK/$1/Content/$2"
  list "$1" "Content/$2" files
}
tamper_nul() { tamper_device "$1" NUL.uasset; }
tamper_com1() { tamper_device "$1" COM1.uasset; }
tamper_lpt9() { tamper_device "$1" LPT9.txt; }
tamper_mount() {
  mkdir -p "$WORK/$1.deps" "$WORK/$1/Saved/Quorvel/Dependencies"
  ln -s "$WORK/$1.deps" "$WORK/$1/Saved/Quorvel/Dependencies/Quorvel"
}

cases=(
  "ChangedByte|tamper_byte|compiler source hash/path mismatch: Content/Blueprints/BP_HostBase.uasset"
  "UnlistedUexp|tamper_uexp|compiler package has an unlisted segment: @/Content/Blueprints/BP_HostBase.uexp"
  "LinkedFile|tamper_link_file|compiler source hash/path mismatch: Content/Blueprints/BP_HostBase.uasset"
  "LinkedInventory|tamper_link_inventory|unsafe compiler source: Doc/SDK_Files.json"
  "ZeroReceipt|tamper_zeros|compiler file manifest is missing or changed"
  "DllInFiles|tamper_dll|compiler source hash/path mismatch: Binaries/Win64/Foo.dll"
  "Nul|tamper_nul|compiler source hash/path mismatch: Content/NUL.uasset"
  "Com1|tamper_com1|compiler source hash/path mismatch: Content/COM1.uasset"
  "Lpt9|tamper_lpt9|compiler source hash/path mismatch: Content/LPT9.txt"
  "LinkedDependencies|tamper_mount|unsafe compiler dependency mount"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name prepare reason <<<"$entry"
  copy "$name"
  "$prepare" "$name"
  describe "$name"
  expected=$PREFIX${reason//@/$WORK/$name}
  [ "$status" = 1 ] || fail "$name: the commandlet ended with $status, not 1"
  [ "$line" = "$expected" ] || fail "$name: the commandlet said '$line', expected '$expected'"
  [ ! -e "$out" ] || fail "$name: the commandlet wrote its description"
  diff -r "$SDK/$POLICIES" "$WORK/$name/$POLICIES" >/dev/null || fail "$name: the commandlet changed the policy files"
done
echo "tampered copies refused with their texts: ${#cases[@]}"

[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "PASS"
