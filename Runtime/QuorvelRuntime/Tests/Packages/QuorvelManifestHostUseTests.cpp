/*
 * Checks how a Mod manifest is judged on the host content it uses, patches or overrides, mostly by
 * changing one field at a time. A case holds a label, an edit of the fixture and the error text
 * expected, where an empty text means that the manifest must be read. Edits are function objects
 * that change a FQuorvelManifestFixture in place, so a format change and key changes can be
 * chained before the read. Many rows address entries by index, such as runtimeCapabilityProofs[1],
 * and so depend on the order and number of entries in the fixture.
 */
#include "QuorvelManifest.h"

#include "QuorvelManifestFixture.h"
#include "Packages/QuorvelManifestInternal.h"
#include "QuorvelTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	const std::string Ns = FQuorvelManifestFixture::Namespace;
	// An object path inside the Mod's namespace.
	std::string Owned(const std::string& Rest)
	{
		// Rest comes without a leading slash, since one is added here. Owned("BP.BP_C") gives a
		// slash, the namespace, another slash and then BP.BP_C.
		return "/" + Ns + "/" + Rest;
	}

	// Whole texts are compared and not just the QV codes, because one code can stand for several
	// checks. QV1112 is used both for a bad Slot entry and for a bad count, and only the words
	// after it show which check refused the manifest.
	const std::string HostLists = "QV1110: invalid usedHost or override package list";
	const std::string Identifiers = "QV1120: invalid authoring capability or runtime module list";
	const std::string NetIncomplete = "QV1123: incomplete v9 networking metadata; re-export the Mod";
	const std::string SlotBad = "QV1112: invalid or unapproved skeleton Slot patch";
	const std::string SlotCount = "QV1112: invalid Slot patch version or count";
	const std::string SocketBad = "QV1113: invalid or unapproved Socket patch";
	const std::string NameMap = "QV1113: missing or foreign Mod name map";
	const std::string NeedsV7 = "QV1113: namespaced additions require manifest v7";
	const std::string FunctionBad = "QV1114: invalid or unapproved Blueprint function patch";
	const std::string FunctionCount = "QV1114: invalid Blueprint function patch version or count";
	const std::string DataBad = "QV1119: invalid or unapproved Data Table patch";
	const std::string DataCount = "QV1119: invalid Data Table patch version or count";
	const std::string MapMissing = "QV1124: missing v10 event or map metadata";
	const std::string MapGroupBad = "QV1124: invalid or unapproved map group";
	// Ends with a colon and a space because the cases append the package that is expected to be
	// named. OverrideBad below works in the same way with the override path.
	const std::string MapOverlap = "QV1124: map group contains an unauthorized or overlapping package: ";
	const std::string EventBad = "QV1124: invalid used host event";
	const std::string ProofMissing = "QV1127: missing v11 runtime proof or async metadata";
	const std::string ProofBad = "QV1127: invalid or duplicate runtime proof";
	const std::string EvidenceBad = "QV1127: invalid plugin version/descriptor proof";
	const std::string GameProof = "QV1127: actual Game runtime proof is required; Server is optional";
	const std::string NeedsV11 = "QV1127: new execution and proof metadata requires manifest v11";
	const std::string AsyncBad = "QV1128: undeclared or foreign async execution patch";
	const std::string AsyncName = "QV1128: invalid async function name";
	const std::string OverrideDiffer = "QV1111: override package list and payload differ";
	const std::string OverrideBad = "QV1111: override path not allowed by this game: ";
	const std::string Gameplay = "QV2507: translation-only package contains gameplay contributions";

	// The format is changed before the edit runs, so an edit can put back a key that the older
	// format does not carry. The case "proofs at format 10" needs this order: AsFormat(10) leaves
	// a manifest without proofs, and the edit then adds the list that has to be refused.
	FQuorvelManifestEdit AtFormat(int32 Version, FQuorvelManifestEdit Then = {})
	{
		// Version and Then are captured by value, since the returned edit is run long after this
		// call has ended.
		return [Version, Then](FQuorvelManifestFixture& F)
		{
			F.AsFormat(Version);
			// Then is empty when the caller gave no edit, and an empty function must not be
			// called. Such a case changes the format alone.
			if (Then)
			{
				Then(F);
			}
		};
	}

	// Runs the edits in the order given, and the second sees what the first has done. This serves
	// fields that must agree, such as a replication schema and its digest, and edits that build on
	// each other, such as adding an async entry at index 1 and then renaming its function.
	FQuorvelManifestEdit Both(FQuorvelManifestEdit First, FQuorvelManifestEdit Second)
	{
		return [First, Second](FQuorvelManifestFixture& F)
		{
			First(F);
			Second(F);
		};
	}

	// Only the kind varies, so two calls with the same kind give identical members. The case
	// "repeated members" uses this to show that a member may occur more than once.
	std::string Member(const std::string& Kind)
	{
		return "{\"classPath\":\"/Script/SampleGame.SampleCharacter\",\"name\":\"Jump\",\"kind\":" + Quoted(Kind) + ",\"signature\":\"()\"}";
	}
}

TEST(QuorvelManifestHostUse, IsOwnedObjectPathJudgesTheRestUnderGame)
{
	const FString Root = TEXT("/QV_Unmounted/");
	// The second row differs from the root in letter case alone and still counts as owned. Each
	// refused row breaks one thing: another root, a climb with two dots, a subobject after a
	// colon, no object name after the package, or a space in the name.
	const struct
	{
		const TCHAR* Path;
		bool bOwned;
	} Cases[] = {
		{TEXT("/QV_Unmounted/__Quorvel/DA_Patch.DA_Patch"), true},
		{TEXT("/qv_unmounted/__Quorvel/DA_Patch.DA_Patch"), true},
		{TEXT("/QV_Other/__Quorvel/DA_Patch.DA_Patch"), false},
		{TEXT("/QV_Unmounted/../DA_Patch.DA_Patch"), false},
		{TEXT("/QV_Unmounted/DA_Patch.DA_Patch:Child"), false},
		{TEXT("/QV_Unmounted/DA_Patch"), false},
		{TEXT("/QV_Unmounted/Bad Name.Bad Name"), false},
	};
	for (const auto& Case : Cases)
	{
		// The path goes into the message because the rows share this one check. EXPECT_EQ lets the
		// loop go on, so one run reports each row that fails.
		EXPECT_EQ(QuorvelManifest::IsOwnedObjectPath(Case.Path, Root), Case.bOwned) << ToUtf8(Case.Path);
	}
}

// Members follow looser rules than the type list: they may repeat, and their kind is read in
// either letter case. They still need to be objects with a known kind and a signature; "event" is
// not a kind accepted here.
TEST(QuorvelManifestHostUse, RefusesUsedHostAndIdentifierLists)
{
	// Extra is the JSON text of the complete list, with brackets and quotes, and not a single
	// module name.
	auto Modules = [](const std::string& Extra)
	{
		// Format 10 has no proofs, so required modules need no linked module.
		return AtFormat(10, SetKey("requiredRuntimeModules", Extra));
	};
	// Limits are tried from both sides: 4096 assets, 64 capabilities and 512 modules are read, one
	// more is refused. Generated entries are numbered to keep them distinct, because a repeated
	// entry is a reason for refusal of its own, even in other letter case. Naming rules differ by
	// list. A capability starts with a lower-case letter and may hold digits and dashes but no
	// underscore, while a module name may hold capitals and underscores but no dash. An empty type
	// is accepted, an empty capability is not.
	const FQuorvelManifestCase Cases[] = {
		{"usedHost missing", RemoveKey("usedHost"), "QV1110: missing usedHost compatibility record; rebuild the Mod"},
		{"usedHost not an object", SetKey("usedHost", "[]"), "QV1110: missing usedHost compatibility record; rebuild the Mod"},
		{"types missing", RemoveKey("usedHost.types"), HostLists},
		{"maps missing", RemoveKey("usedHost.maps"), HostLists},
		{"overridePackages missing", RemoveKey("overridePackages"), HostLists},
		{"types empty", SetKey("usedHost.types", "[]"), ""},
		{"types differing in case", SetKey("usedHost.types", "[\"/Script/A.B\",\"/script/a.b\"]"), HostLists},
		{"one empty type", SetKey("usedHost.types", "[\"\"]"), ""},
		{"type of 1025 characters", SetKey("usedHost.assets", StringArray(1, [](int) { return std::string(1025, 'a'); })), HostLists},
		{"type not a string", SetKey("usedHost.types", "[{}]"), HostLists},
		{"4097 assets", SetKey("usedHost.assets", StringArray(4097, [](int I) { return std::to_string(I); })), HostLists},
		{"4096 assets", SetKey("usedHost.assets", StringArray(4096, [](int I) { return std::to_string(I); })), ""},
		{"capability upper case", SetKey("requiredCapabilities", "[\"Blueprint\"]"), Identifiers},
		{"capability leading digit", SetKey("requiredCapabilities", "[\"1abc\"]"), Identifiers},
		{"capability underscore", SetKey("requiredCapabilities", "[\"a_b\"]"), Identifiers},
		{"capability empty", SetKey("requiredCapabilities", "[\"\"]"), Identifiers},
		{"capability of 65", SetKey("requiredCapabilities", StringArray(1, [](int) { return std::string(65, 'a'); })), Identifiers},
		{"capability with digit and dash", SetKey("requiredCapabilities", "[\"abc-1\"]"), ""},
		{"65 capabilities", SetKey("requiredCapabilities", StringArray(65, [](int I) { return "c" + std::to_string(I); })), Identifiers},
		{"64 capabilities", SetKey("requiredCapabilities", StringArray(64, [](int I) { return "c" + std::to_string(I); })), ""},
		{"module with underscore", Modules("[\"Sample_Game2\"]"), ""},
		{"module with dash", Modules("[\"Sample-Game\"]"), Identifiers},
		{"module leading underscore", Modules("[\"_Game\"]"), Identifiers},
		{"513 modules", Modules(StringArray(513, [](int I) { return "M" + std::to_string(I); })), Identifiers},
		{"512 modules", Modules(StringArray(512, [](int I) { return "M" + std::to_string(I); })), ""},
		{"members missing", RemoveKey("usedHost.members"), "QV1110: invalid usedHost members"},
		{"members not an array", SetKey("usedHost.members", "{}"), "QV1110: invalid usedHost members"},
		{"16385 members",
			[](FQuorvelManifestFixture& F)
			{
				// The entries are empty objects, which would each be a malformed member for lack
				// of a signature. The expected text speaks of the list instead, so the count has
				// to be judged before the entries.
				std::string Members = "[";
				for (int Index = 0; Index < 16385; ++Index)
				{
					// The comma goes in front of each entry but the first, which avoids a trailing
					// comma that JSON does not allow.
					Members += Index ? ",{}" : "{}";
				}
				F.Set("usedHost.members", Members + "]");
			},
			"QV1110: invalid usedHost members"},
		{"member kind event", SetKey("usedHost.members[0]", Member("event")), "QV1110: malformed usedHost member"},
		{"member kind upper case", SetKey("usedHost.members[0]", Member("FUNCTION")), ""},
		{"member without signature", RemoveKey("usedHost.members[0].signature"), "QV1110: malformed usedHost member"},
		{"member not an object", SetKey("usedHost.members[0]", "7"), "QV1110: malformed usedHost member"},
		{"repeated members", SetKey("usedHost.members[2]", Member("function")), ""},
	};
	// The table is passed as a pointer, which carries no length. std::size takes the count from
	// the array type, so rows can be added without changing a number.
	ExpectManifestCases(Cases, std::size(Cases));
}

TEST(QuorvelManifestHostUse, ChecksNetworkCompatibilityFromFormat9)
{
	// The digest is SHA-256 over the schema entries, each followed by a line feed. An empty schema
	// therefore hashes the empty text, one empty entry hashes a single line feed, and one entry
	// "a" hashes "a" and a line feed. A line feed inside an entry has to be refused, because the
	// one entry "a\nb" would hash to the same digest as the two entries "a" and "b".
	const std::string EmptyDigest = FQuorvelManifestFixture::Sha256Hex("");
	// The empty entry comes with its matching digest, so that the entry itself is the reason for
	// the refusal. The rows with a line feed or carriage return keep the fixture's digest and
	// still expect the entry error, which means that entries are judged before the digest is
	// compared. The upper-case digest has the right length and valid hex digits; its letter case
	// alone makes it wrong.
	const FQuorvelManifestCase Cases[] = {
		{"format 8 without capability keys", AtFormat(8, Both(RemoveKey("requiredCapabilities"), RemoveKey("requiredRuntimeModules"))), ""},
		{"format 9 without capabilities", AtFormat(9, RemoveKey("requiredCapabilities")), NetIncomplete},
		{"format 9 without modules", AtFormat(9, RemoveKey("requiredRuntimeModules")), NetIncomplete},
		{"no networkCompatibility", RemoveKey("networkCompatibility"), NetIncomplete},
		{"protocol 2", SetKey("networkCompatibility.protocol", "2"), NetIncomplete},
		{"digest upper case", SetKey("networkCompatibility.replicationDigest", Quoted(std::string(64, 'A'))), NetIncomplete},
		{"schema missing", RemoveKey("networkCompatibility.replicationSchema"), NetIncomplete},
		{"empty schema with digest of empty text",
			Both(SetKey("networkCompatibility.replicationSchema", "[]"), SetKey("networkCompatibility.replicationDigest", Quoted(EmptyDigest))), ""},
		{"empty schema entry",
			Both(SetKey("networkCompatibility.replicationSchema", "[\"\"]"),
				SetKey("networkCompatibility.replicationDigest", Quoted(FQuorvelManifestFixture::Sha256Hex("\n")))),
			"QV1123: invalid replication schema entry"},
		{"schema entry with line feed", SetKey("networkCompatibility.replicationSchema", "[\"a\\nb\"]"), "QV1123: invalid replication schema entry"},
		{"schema entry with carriage return", SetKey("networkCompatibility.replicationSchema", "[\"a\\rb\"]"), "QV1123: invalid replication schema entry"},
		{"digest of other schema", SetKey("networkCompatibility.replicationDigest", Quoted(EmptyDigest)), "QV1123: replication schema digest differs"},
	};
	ExpectManifestCases(Cases, std::size(Cases));
}

// Each kind of patch has its own format gate. Slot patches are refused at format 5, Socket patches
// and the name map at 6, a list of function patches at 7 and data patches at 8. Asset paths must
// lie in the Mod's namespace, while targets must be host objects that the game's policy allows,
// each patched once per list.
TEST(QuorvelManifestHostUse, ChecksPatchListsAgainstVersionNamespaceAndPolicy)
{
	// The four prefixes stop right after the key of the target. A case completes one with a quoted
	// path and a closing brace, which makes it easy to add a second patch for a target that is
	// already taken.
	const std::string Slot = "{\"assetPath\":" + Quoted(Owned("__Quorvel/DA_Slot2.DA_Slot2")) + ",\"skeletonPath\":";
	const std::string Socket = "{\"assetPath\":" + Quoted(Owned("__Quorvel/DA_Socket2.DA_Socket2")) + ",\"targetPath\":";
	const std::string Function = "{\"assetPath\":" + Quoted(Owned("__Quorvel/DA_Fn2.DA_Fn2")) + ",\"targetClassPath\":";
	const std::string Data = "{\"assetPath\":" + Quoted(Owned("__Quorvel/DA_Data2.DA_Data2")) + ",\"targetTablePath\":";
	// Holds 4097 numbers where patch objects belong. The expected text is about too many patches
	// and not about a bad entry, so plain zeros are enough to reach the count check.
	std::string ManySockets = "[";
	for (int Index = 0; Index < 4097; ++Index)
	{
		ManySockets += Index ? ",0" : "0";
	}
	ManySockets += "]";
	// The lists differ in what absent, empty and mistyped mean, so a rule for one cannot be
	// carried over to another. An empty Slot list is refused but an empty Socket list is read. A
	// missing Slot list fails at format 6 and passes at 7. Slot or function patches that are not
	// an array are passed over in the rows that try it, while data patches that are an object or
	// null are refused. A function target must name the generated class, so BP_Door.BP_Door fails
	// for lack of the _C ending.
	const FQuorvelManifestCase Cases[] = {
		{"slot patches at format 5", AtFormat(5, SetKey("slotPatches", "[]")), SlotCount},
		{"no slot patches at format 6", AtFormat(6, RemoveKey("slotPatches")), "QV1112: Slot patch manifest has no patches"},
		{"no slot patches at format 7", AtFormat(7, RemoveKey("slotPatches")), ""},
		{"slot patches not an array at format 7", AtFormat(7, SetKey("slotPatches", "{}")), ""},
		{"empty slot patches", SetKey("slotPatches", "[]"), SlotCount},
		{"two slot patches on one skeleton", SetKey("slotPatches[1]", Slot + "\"/Game/Characters/Hero_Skeleton.hero_skeleton\"}"), SlotBad},
		{"slot asset outside namespace", SetKey("slotPatches[0].assetPath", "\"/Game/DA_Slot.DA_Slot\""), SlotBad},
		{"skeleton outside policy", SetKey("slotPatches[0].skeletonPath", "\"/Game/Characters/Other.Other\""), SlotBad},
		{"skeleton not an object path", SetKey("slotPatches[0].skeletonPath", "\"/Game/Characters/Hero_Skeleton\""), SlotBad},
		{"slot entry without skeleton", RemoveKey("slotPatches[0].skeletonPath"), SlotBad},
		{"socket patches at format 6", AtFormat(6, SetKey("socketPatches", "[]")), NeedsV7},
		{"name map at format 6", AtFormat(6, SetKey("nameMapAsset", Quoted(Owned("__Quorvel/DA_NameMap.DA_NameMap")))), NeedsV7},
		{"empty socket patches", SetKey("socketPatches", "[]"), ""},
		{"no socket patches", RemoveKey("socketPatches"), ""},
		{"4097 socket patches", SetKey("socketPatches", ManySockets), "QV1113: too many Socket patches"},
		{"name map missing", RemoveKey("nameMapAsset"), NameMap},
		{"name map foreign", SetKey("nameMapAsset", "\"/QV_Other/__Quorvel/DA_NameMap.DA_NameMap\""), NameMap},
		{"socket target outside policy", SetKey("socketPatches[0].targetPath", "\"/Game/Props/Barrel.Barrel\""), SocketBad},
		{"socket asset with subobject", SetKey("socketPatches[0].assetPath", Quoted(Owned("__Quorvel/DA_S.DA_S:Sub"))), SocketBad},
		{"socket target twice", SetKey("socketPatches[1]", Socket + "\"/Game/Props/Crate.Crate\"}"), SocketBad},
		{"function patches at format 7", AtFormat(7, SetKey("functionPatches", Quoted("x"))), ""},
		{"function patch list at format 7",
			AtFormat(7, SetKey("functionPatches", "[" + Function + "\"/Game/Blueprints/BP_Door.BP_Door_C\"}]")), FunctionCount},
		{"empty function patches at format 8", AtFormat(8, SetKey("functionPatches", "[]")), FunctionCount},
		{"function patches not an array at format 10", AtFormat(10, SetKey("functionPatches", "5")), ""},
		{"function target without _C", SetKey("functionPatches[0].targetClassPath", "\"/Game/Blueprints/BP_Door.BP_Door\""), FunctionBad},
		{"function target outside policy", SetKey("functionPatches[0].targetClassPath", "\"/Game/Blueprints/BP_Wall.BP_Wall_C\""), FunctionBad},
		{"function target twice", SetKey("functionPatches[1]", Function + "\"/Game/Blueprints/BP_Door.BP_Door_C\"}"), FunctionBad},
		{"data patches at format 8", AtFormat(8, SetKey("dataPatches", "[" + Data + "\"/Game/Data/DT_Items.DT_Items\"}]")), DataCount},
		{"data patches not an array", SetKey("dataPatches", "{}"), DataCount},
		{"data patches null", SetKey("dataPatches", "null"), DataCount},
		{"empty data patches", SetKey("dataPatches", "[]"), DataCount},
		{"no data patches", RemoveKey("dataPatches"), ""},
		{"data table outside policy", SetKey("dataPatches[0].targetTablePath", "\"/Game/Data/DT_Other.DT_Other\""), DataBad},
		{"data asset outside namespace", SetKey("dataPatches[0].assetPath", "\"/Game/Data/DA.DA\""), DataBad},
	};
	ExpectManifestCases(Cases, std::size(Cases));
}

TEST(QuorvelManifestHostUse, ChecksMapGroupsAndEventsFromFormat10)
{
	// A generated package belongs to the map above its _Generated_ folder, here Arena. The group
	// of another map may not claim such a package, which the case with Cell_2 in the Dunes group
	// checks.
	const std::string Generated = "/Game/Maps/Arena/_Generated_/Cell_1";
	const std::string Pak = FQuorvelManifestFixture::MapPak();
	const std::string SecondMap = "/Game/Maps/Dunes";
	// The payload name is derived from the map: "maps/", the SHA-256 of the map path in hex, then
	// ".pak". The two fields of a group thus have to match, and changing mapPath alone makes the
	// group invalid, as the case "payload not the map digest" does.
	const std::string SecondPak = "maps/" + FQuorvelManifestFixture::Sha256Hex(SecondMap) + ".pak";
	// A second group for /Game/Maps/Dunes, whose packages are given.
	auto SecondGroup = [=](const std::string& Packages, const std::string& Overrides)
	{
		// Packages and Overrides may refer to temporaries made in a table row. Capturing with [=]
		// copies the strings themselves, so the edit can still use them once the row is built.
		return [=](FQuorvelManifestFixture& F)
		{
			// Three places must agree for a second group to be read: the Pak is listed as a
			// payload, the group names it, and the group's packages stand in overridePackages.
			// Leaving one out would bring up a different error from the one a case wants to see.
			F.SetPayload(SecondPak, "dunes");
			F.Set("mapOverrideGroups[1]", "{\"mapPath\":" + Quoted(SecondMap) + ",\"payloadPath\":" + Quoted(SecondPak) + ",\"packages\":" + Packages + "}");
			// Replaces the whole list, so the caller has to pass the packages of the first group
			// again along with the new ones.
			F.Set("overridePackages", Overrides);
		};
	};
	// Written without brackets so that a case can append packages before closing the list. The two
	// Arena packages have to stay in it for the fixture's first group; the case that drops Cell_1
	// expects an error that names it.
	const std::string BaseOverrides = "\"/Game/Maps/Arena\",\"/Game/Maps/Arena/_Generated_/Cell_1\",\"/Game/Props/Crate\"";
	// Texts built on MapOverlap end with the package at fault, so they also pin down which package
	// is reported. A bad field of the group itself gives MapGroupBad instead. Events are looked at
	// from format 10 on, which is why the number 7 in their place passes at format 9. An event id
	// must lie under /Game/ without climbing out, and an id that differs in letter case alone
	// counts as a repeat.
	const FQuorvelManifestCase Cases[] = {
		{"no groups at format 10", AtFormat(10, RemoveKey("mapOverrideGroups")), MapMissing},
		{"no events at format 10", AtFormat(10, RemoveKey("usedHost.events")), MapMissing},
		{"65 groups",
			[](FQuorvelManifestFixture& F)
			{
				// One group above the 64 limit would be hidden if entries were judged first, since
				// an empty group lacks its payloadPath and gives MapGroupBad. Expecting MapMissing
				// fixes the order: count first, then groups.
				std::string Groups = "[";
				for (int Index = 0; Index < 65; ++Index)
				{
					Groups += Index ? ",{}" : "{}";
				}
				F.Set("mapOverrideGroups", Groups + "]");
			},
			MapMissing},
		{"events at format 9 are not read", AtFormat(9, SetKey("usedHost.events", "7")), ""},
		{"payload not the map digest", SetKey("mapOverrideGroups[0].mapPath", "\"/Game/Props/Crate\""), MapGroupBad},
		{"map not among packages", SetKey("mapOverrideGroups[0].packages", Quoted(Generated).insert(0, "[") + "]"), MapGroupBad},
		{"map outside policy", [](FQuorvelManifestFixture& F) { F.Set("mapOverrideGroups[0].mapPath", "\"/Game/Maps/Unlisted\""); }, MapGroupBad},
		{"empty packages", SetKey("mapOverrideGroups[0].packages", "[]"), MapGroupBad},
		{"payload not listed", [=](FQuorvelManifestFixture& F) { F.RemovePayload(Pak); }, MapGroupBad},
		{"group without payloadPath", RemoveKey("mapOverrideGroups[0].payloadPath"), MapGroupBad},
		{"same payload twice", SetKey("mapOverrideGroups[1]", "{\"mapPath\":\"/Game/Maps/Arena\",\"payloadPath\":" + Quoted(Pak) + ",\"packages\":[\"/Game/Maps/Arena\"]}"),
			MapGroupBad},
		{"generated package outside its own group",
			SecondGroup("[" + Quoted(SecondMap) + "," + Quoted("/Game/Maps/Arena/_Generated_/Cell_2") + "]",
				"[" + BaseOverrides + "," + Quoted(SecondMap) + ",\"/Game/Maps/Arena/_Generated_/Cell_2\"]"),
			MapOverlap + "/Game/Maps/Arena/_Generated_/Cell_2"},
		{"package in two groups",
			SecondGroup("[" + Quoted(SecondMap) + ",\"/Game/Maps/Arena\"]", "[" + BaseOverrides + "," + Quoted(SecondMap) + "]"),
			MapOverlap + "/Game/Maps/Arena"},
		{"two groups", SecondGroup("[" + Quoted(SecondMap) + "]", "[" + BaseOverrides + "," + Quoted(SecondMap) + "]"), ""},
		{"group package not an override package", SetKey("overridePackages", "[\"/Game/Maps/Arena\",\"/Game/Props/Crate\"]"), MapOverlap + Generated},
		{"invalid package name", SetKey("mapOverrideGroups[0].packages[2]", "\"/Game/Maps/Arena/_Generated_/Bad Name\""),
			MapOverlap + "/Game/Maps/Arena/_Generated_/Bad Name"},
		{"undeclared map Pak", [](FQuorvelManifestFixture& F) { F.SetPayload("maps/" + std::string(64, 'f') + ".pak", "stray"); }, "QV1124: undeclared map Pak"},
		{"event outside /Game/", SetKey("usedHost.events[0].eventId", "\"/Script/Game.Event\""), EventBad},
		{"event climbing", SetKey("usedHost.events[0].eventId", "\"/Game/../Event\""), EventBad},
		{"event twice", SetKey("usedHost.events[1]", "{\"eventId\":\"/game/events/onroundstart\",\"signature\":\"()\"}"), EventBad},
		{"event without signature", RemoveKey("usedHost.events[0].signature"), EventBad},
	};
	ExpectManifestCases(Cases, std::size(Cases));
}

TEST(QuorvelManifestHostUse, ChecksRuntimeProofsAtFormat11)
{
	// Index 0 of the fixture's proofs is the Game target and index 1 the Server. Removing the
	// Server is fine, removing the Game is not, and neither none nor three proofs are accepted.
	// Targets ignore letter case, so "game" at index 1 makes a second Game proof. Each enabled
	// plugin needs its own evidence entry: a missing entry gives the text about incomplete
	// evidence, and an entry that names another plugin or repeats one gives EvidenceBad. Each
	// proof must also link the modules the Mod requires, so dropping SampleGame from the Server
	// proof alone is enough to fail.
	const FQuorvelManifestCase Cases[] = {
		{"Game proof only", RemoveKey("runtimeCapabilityProofs[1]"), ""},
		{"Server proof only", RemoveKey("runtimeCapabilityProofs[0]"), GameProof},
		{"no proof", SetKey("runtimeCapabilityProofs", "[]"), ProofMissing},
		{"three proofs", SetKey("runtimeCapabilityProofs[2]", "{}"), ProofMissing},
		{"proofs missing", RemoveKey("runtimeCapabilityProofs"), ProofMissing},
		{"async list missing", RemoveKey("asyncExecutionPatches"), ProofMissing},
		{"Editor target", SetKey("runtimeCapabilityProofs[1].target", "\"Editor\""), ProofBad},
		{"two Game proofs", SetKey("runtimeCapabilityProofs[1].target", "\"game\""), ProofBad},
		{"proof not an object", SetKey("runtimeCapabilityProofs[1]", "\"Server\""), ProofBad},
		{"other contract", SetKey("runtimeCapabilityProofs[0].contractId", Quoted(std::string(64, 'd'))), ProofBad},
		{"executable digest upper case", SetKey("runtimeCapabilityProofs[0].executableSha256", Quoted(std::string(64, 'A'))), ProofBad},
		{"linked modules missing", RemoveKey("runtimeCapabilityProofs[0].linkedModules"), ProofBad},
		{"513 linked modules", SetKey("runtimeCapabilityProofs[0].linkedModules", StringArray(513, [](int I) { return "M" + std::to_string(I); })), ProofBad},
		{"129 enabled plugins", SetKey("runtimeCapabilityProofs[0].enabledPlugins", StringArray(129, [](int I) { return "P" + std::to_string(I); })), ProofBad},
		{"module name with dash", SetKey("runtimeCapabilityProofs[0].linkedModules[4]", "\"Bad-Name\""), "QV1127: invalid proof module name"},
		{"plugin name with dash", SetKey("runtimeCapabilityProofs[1].enabledPlugins[0]", "\"Bad-Plugin\""), "QV1127: invalid proof plugin name"},
		{"plugin without evidence", SetKey("runtimeCapabilityProofs[1].enabledPlugins[1]", "\"OtherPlugin\""), "QV1127: incomplete plugin build evidence"},
		{"evidence missing", RemoveKey("runtimeCapabilityProofs[1].pluginEvidence"), "QV1127: incomplete plugin build evidence"},
		{"evidence for another plugin", SetKey("runtimeCapabilityProofs[0].pluginEvidence[0].name", "\"OtherPlugin\""), EvidenceBad},
		{"evidence twice", SetKey("runtimeCapabilityProofs[0].pluginEvidence[0].name", "\"quorvelruntime\""), EvidenceBad},
		{"evidence version missing", RemoveKey("runtimeCapabilityProofs[0].pluginEvidence[0].version"), EvidenceBad},
		{"evidence version 129", SetKey("runtimeCapabilityProofs[0].pluginEvidence[0].version", Quoted(std::string(129, '1'))), EvidenceBad},
		{"evidence version 128", SetKey("runtimeCapabilityProofs[0].pluginEvidence[0].version", Quoted(std::string(128, '1'))), ""},
		{"evidence digest missing", RemoveKey("runtimeCapabilityProofs[0].pluginEvidence[1].descriptorSha256"), EvidenceBad},
		{"evidence not an object", SetKey("runtimeCapabilityProofs[1].pluginEvidence[0]", "[]"), EvidenceBad},
		{"proof lacks required module", RemoveKey("runtimeCapabilityProofs[1].linkedModules[1]"), "QV1127: runtime proof lacks required module: SampleGame"},
		{"proofs at format 10", AtFormat(10, SetKey("runtimeCapabilityProofs", "[]")), NeedsV11},
		{"async list at format 10", AtFormat(10, SetKey("asyncExecutionPatches", "[]")), NeedsV11},
	};
	ExpectManifestCases(Cases, std::size(Cases));

	// The complete manifest fails at format 10 only because of its proofs, and reads at 11 again.
	FQuorvelManifestFixture Fixture;
	// Sets the number alone. AsFormat would also leave the manifest without its proofs, and the
	// refusal tested here would not occur.
	EXPECT_EQ(ReadManifestFixture(Fixture.Set("formatVersion", "10")).Error, NeedsV11);
	// Set changes the fixture in place, so the object still stands at format 10 from the check
	// above and has to be put back to 11.
	EXPECT_TRUE(ReadManifestFixture(Fixture.Set("formatVersion", "11")).bOk);
}

TEST(QuorvelManifestHostUse, ChecksAsyncExecutionPatches)
{
	// Names the same patch asset as the fixture's entry but another function, and is accepted as a
	// second entry. What must be unique is thus the pair of patch asset and function name, not the
	// asset alone.
	const std::string Entry = "{\"patchAsset\":" + Quoted(Owned("__Quorvel/DA_FunctionPatch.DA_FunctionPatch"))
		+ ",\"functionName\":\"Other\",\"eventId\":\"/Game/Events/OnRoundStart\",\"executorClass\":" + Quoted(Owned("Blueprints/BP_Executor.BP_Executor_C")) + "}";
	// A bad function name can give two texts. A missing name or one above 128 characters counts as
	// a bad entry, while a name of allowed length with a wrong character gives AsyncName. The
	// accented letters are written as JSON escapes, which keeps this source in ASCII while the
	// parsed name holds a letter outside it. The last row first adds a valid second entry and then
	// gives it the first entry's function name in lower case, so the duplicate check has to ignore
	// case.
	const FQuorvelManifestCase Cases[] = {
		{"second function of the patch", SetKey("asyncExecutionPatches[1]", Entry), ""},
		{"undeclared patch asset", SetKey("asyncExecutionPatches[0].patchAsset", Quoted(Owned("__Quorvel/DA_Other.DA_Other"))), AsyncBad},
		{"undeclared event", SetKey("asyncExecutionPatches[0].eventId", "\"/Game/Events/Other\""), AsyncBad},
		{"executor without _C", SetKey("asyncExecutionPatches[0].executorClass", Quoted(Owned("Blueprints/BP_Executor.BP_Executor"))), AsyncBad},
		{"foreign executor", SetKey("asyncExecutionPatches[0].executorClass", "\"/Game/BP_Executor.BP_Executor_C\""), AsyncBad},
		{"function name of 129", SetKey("asyncExecutionPatches[0].functionName", Quoted(std::string(129, 'F'))), AsyncBad},
		{"function name of 128", SetKey("asyncExecutionPatches[0].functionName", Quoted(std::string(128, 'F'))), ""},
		{"function name missing", RemoveKey("asyncExecutionPatches[0].functionName"), AsyncBad},
		{"function name leading digit", SetKey("asyncExecutionPatches[0].functionName", "\"1Run\""), AsyncName},
		{"function name with dash", SetKey("asyncExecutionPatches[0].functionName", "\"Run-It\""), AsyncName},
		{"function name with non-ASCII letter", SetKey("asyncExecutionPatches[0].functionName", "\"R\\u00e9sum\\u00e9\""), AsyncName},
		{"same key in other case",
			Both(SetKey("asyncExecutionPatches[1]", Entry), SetKey("asyncExecutionPatches[1].functionName", "\"onroundstart_async\"")),
			"QV1128: duplicate async patch"},
	};
	ExpectManifestCases(Cases, std::size(Cases));
}

TEST(QuorvelManifestHostUse, ChecksOverridePackagesAgainstPayloadAndPolicy)
{
	// Both packages belong to the fixture's map group. override.pak must be present exactly when
	// the list names a package outside the groups. With /Game/Props/Crate dropped, the Pak has
	// nothing left to account for it; with the Pak dropped, Crate has no payload; with both
	// dropped, the manifest is read.
	const std::string GroupOnly = "[\"/Game/Maps/Arena\",\"/Game/Maps/Arena/_Generated_/Cell_1\"]";
	// Index 3 adds a package behind the fixture's three, while index 2 replaces Crate with a
	// lower-case spelling that the policy still matches. The errors repeat the path as the
	// manifest gives it.
	const FQuorvelManifestCase Cases[] = {
		{"override Pak without own packages", SetKey("overridePackages", GroupOnly), OverrideDiffer},
		{"own packages without override Pak", [](FQuorvelManifestFixture& F) { F.RemovePayload("override.pak"); }, OverrideDiffer},
		{"neither", [=](FQuorvelManifestFixture& F) { F.Set("overridePackages", GroupOnly).RemovePayload("override.pak"); }, ""},
		{"script package", SetKey("overridePackages[3]", "\"/Script/Engine\""), OverrideBad + "/Script/Engine"},
		{"package outside policy", SetKey("overridePackages[3]", "\"/Game/Props/Barrel\""), OverrideBad + "/Game/Props/Barrel"},
		{"invalid package name", SetKey("overridePackages[3]", "\"/Game/Props/Crate.Crate\""), OverrideBad + "/Game/Props/Crate.Crate"},
		{"policy package in other case", SetKey("overridePackages[2]", "\"/game/props/crate\""), ""},
	};
	ExpectManifestCases(Cases, std::size(Cases));
}

TEST(QuorvelManifestHostUse, TranslationModsCarryNoGameplay)
{
	// The first row changes nothing and proves that the translation fixture itself is read, so a
	// refusal further down comes from its edit. Proofs may be absent here, unlike in other Mods at
	// format 11, but once there is one, a Game proof is required. The replicated item brings its
	// matching digest, so that it is refused as gameplay and not for a digest that differs.
	const FQuorvelManifestCase Cases[] = {
		{"translation Mod with a Game proof", [](FQuorvelManifestFixture&) {}, ""},
		{"translation Mod without proofs", SetKey("runtimeCapabilityProofs", "[]"), ""},
		{"translation Mod with a Server proof only", SetKey("runtimeCapabilityProofs[0].target", "\"Server\""), GameProof},
		{"empty entry class", SetKey("entryClass", "\"\""), ""},
		{"entry class", SetKey("entryClass", Quoted(Owned("BP.BP_C"))), "QV2507: translation-only packages must be public and have no entry class"},
		{"entry class a number", SetKey("entryClass", "0"), "QV2507: translation-only packages must be public and have no entry class"},
		{"content Pak", [](FQuorvelManifestFixture& F) { F.SetPayload("content.pak", "x"); }, "QV1011: invalid/duplicate payload path or hash"},
		{"no translations",
			[](FQuorvelManifestFixture& F)
			{
				// The default culture has to go along with the catalogs. Left behind, it would
				// name a culture without a payload, which is refused with a different QV2506 text.
				F.Remove("localizationPatches").Remove("localizationDefaultCulture");
				F.RemovePayload("Translations/fr.json").RemovePayload("Translations/de-DE.json").RemovePayload("cover.png");
			},
			"QV2507: translation-only package contains no translations"},
		{"no catalog", [](FQuorvelManifestFixture& F) { F.RemovePayload("catalog.json"); }, "QV1010: required payload missing"},
		{"a used type", SetKey("usedHost.types", "[\"/Script/SampleGame.SampleCharacter\"]"), Gameplay},
		{"a used member", SetKey("usedHost.members", "[" + Member("function") + "]"), Gameplay},
		{"a required capability", SetKey("requiredCapabilities", "[\"data-tables\"]"), Gameplay},
		{"a replicated item",
			Both(SetKey("networkCompatibility.replicationSchema", "[\"a\"]"),
				SetKey("networkCompatibility.replicationDigest", Quoted(FQuorvelManifestFixture::Sha256Hex("a\n")))),
			Gameplay},
		{"a data patch",
			SetKey("dataPatches", "[{\"assetPath\":" + Quoted(Owned("__Quorvel/DA_Data.DA_Data")) + ",\"targetTablePath\":\"/Game/Data/DT_Items.DT_Items\"}]"),
			Gameplay},
	};
	// Takes a function that builds the starting manifest, not a finished one. Edits change their
	// fixture in place, so a case needs a fresh manifest to start from.
	ExpectManifestCases(Cases, std::size(Cases), [] { return FQuorvelManifestFixture::Translation(); });
}

// Each list of patches, events and asynchronous patches holds at most 4096 entries: up to that
// count the entries themselves are judged (these are not objects), one more refuses the count.
TEST(QuorvelManifestHostUse, ListsHoldAtMost4096Entries)
{
	// The entries are empty strings in spite of the name. What counts is that they are not
	// objects, so they fail as soon as entries are judged.
	const auto Zeros = [](int Count) { return StringArray(Count, [](int) { return std::string(); }); };
	struct FList
	{
		const char* Key;
		std::string EntryError;
		std::string CountError;
	};
	// Events and async patches have no count text of their own and share the one for missing
	// metadata. Socket patches are left out here because their limit has its own row with 4097
	// entries further up.
	const FList Lists[] = {
		{"slotPatches", SlotBad, SlotCount},
		{"functionPatches", FunctionBad, FunctionCount},
		{"dataPatches", DataBad, DataCount},
		{"usedHost.events", EventBad, MapMissing},
		{"asyncExecutionPatches", AsyncBad, ProofMissing},
	};
	for (const FList& List : Lists)
	{
		for (const int Count : {4095, 4096, 4097})
		{
			// Kept in a variable so that the text behind c_str stays alive until the call below
			// has finished.
			const std::string Name = std::string(List.Key) + " with " + std::to_string(Count) + " entries";
			// 4095 and 4096 are not above 4096 and expect the entry error; 4097 is and expects the
			// count error. The change of text between the last two shows exactly where the limit
			// lies.
			const FQuorvelManifestCase Case{Name.c_str(), SetKey(List.Key, Zeros(Count)), Count > 4096 ? List.CountError : List.EntryError};
			ExpectManifestCases(&Case, 1);
		}
	}
}
