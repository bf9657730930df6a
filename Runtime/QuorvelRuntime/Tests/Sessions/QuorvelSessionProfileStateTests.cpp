/*
 * Checks how a session profile puts the player's mod registry aside and gives it back, with plain
 * registries and no subsystem. The tests call Enter with the registry, the mounted ids and the
 * startup progress. Two of them then change that same registry object as a running session would,
 * so what Restore or KeepsLocalMounts reports can only come from what Enter stored.
 * KeepsLocalMounts decides whether the present mounts still match, and the mode passed to Restore
 * decides whose mod states win.
 */
#include "QuorvelSubsystem.h"

#include "QuorvelTestSupport.h"

#include <gtest/gtest.h>

// The player's profile put aside by a session profile, on its own.

namespace
{
	FQuorvelModRecord& AddRecord(FQuorvelModRegistry& Registry, const TCHAR* Id, const TCHAR* Sha256, EQuorvelState State)
	{
		// The reference points into the Records map, so it holds only until the map next changes.
		FQuorvelModRecord& Record = Registry.Records.Add(Id);
		Record.Info.Id = Id;
		Record.ArchiveSha256 = Sha256;
		Record.Info.State = State;
		return Record;
	}

	// The player's registry with "mod.a" and "mod.b" mounted, ordered b before a, and one refused
	// package.
	FQuorvelModRegistry LocalRegistry()
	{
		FQuorvelModRegistry Registry;
		AddRecord(Registry, TEXT("mod.a"), TEXT("aa"), EQuorvelState::Mounted);
		AddRecord(Registry, TEXT("mod.b"), TEXT("bb"), EQuorvelState::Mounted);
		// The user order is the reverse of the mount order the tests pass to Enter, so a mix-up of
		// the two lists would show.
		Registry.UserOrder = {TEXT("mod.b"), TEXT("mod.a")};
		Registry.RejectedPackages.AddDefaulted_GetRef().FileName = TEXT("Broken.umod");
		return Registry;
	}
}

TEST(QuorvelSessionProfileState, TheFirstSessionProfilePutsThePlayersAsideAndRestoreGivesItBack)
{
	FQuorvelModRegistry Registry = LocalRegistry();
	FQuorvelSessionProfileState Profile;
	FQuorvelStartupProgress Ready;
	Ready.State = EQuorvelReadiness::Ready;
	Ready.CompletedMods = 2;
	Profile.Enter(TEXT("set-1"), Registry, {TEXT("mod.a"), TEXT("mod.b")}, Ready);
	EXPECT_TRUE(Profile.bSessionProfileActive);
	EXPECT_EQ(Profile.EffectiveSessionId, TEXT("set-1"));

	// The server's set replaces the registry; a second set keeps the profile put aside first.
	Registry.Records.Empty();
	Registry.RejectedPackages.Empty();
	AddRecord(Registry, TEXT("mod.server"), TEXT("ss"), EQuorvelState::Discovered);
	Registry.UserOrder = {TEXT("mod.server")};
	// The empty mount list and the default progress must be ignored: the checks below still expect
	// Ready, 2 completed mods and the first mount list. Only the session id moves on to "set-2".
	Profile.Enter(TEXT("set-2"), Registry, {}, FQuorvelStartupProgress());
	EXPECT_EQ(Profile.LocalProgress.State, EQuorvelReadiness::Ready);
	EXPECT_EQ(Profile.LocalProgress.CompletedMods, 2);
	EXPECT_EQ(Profile.EffectiveSessionId, TEXT("set-2"));
	EXPECT_EQ(Profile.LocalMountedModIds, TArray<FString>({TEXT("mod.a"), TEXT("mod.b")}));

	// AsPutAside replaces the registry's content as a whole, so "mod.server" has to vanish rather
	// than be merged with the player's records.
	Profile.Restore(Registry, {}, EQuorvelRestoredMods::AsPutAside);
	EXPECT_FALSE(Profile.bSessionProfileActive);
	EXPECT_TRUE(Profile.EffectiveSessionId.IsEmpty());
	EXPECT_TRUE(Profile.LocalModRecords.IsEmpty());
	EXPECT_TRUE(Registry.Records.Contains(TEXT("mod.a")));
	EXPECT_TRUE(Registry.Records.Contains(TEXT("mod.b")));
	EXPECT_FALSE(Registry.Records.Contains(TEXT("mod.server")));
	EXPECT_EQ(Registry.UserOrder, TArray<FString>({TEXT("mod.b"), TEXT("mod.a")}));
	ASSERT_EQ(Registry.RejectedPackages.Num(), 1) << "the refused packages come back with the records";
	EXPECT_EQ(Registry.RejectedPackages[0].FileName, TEXT("Broken.umod"));
}

TEST(QuorvelSessionProfileState, RunningModsKeepTheirPresentStateWhenTheyStayMounted)
{
	FQuorvelModRegistry Registry = LocalRegistry();
	FQuorvelSessionProfileState Profile;
	Profile.Enter(TEXT("set"), Registry, {TEXT("mod.a"), TEXT("mod.b")}, FQuorvelStartupProgress());

	struct FCase
	{
		const char* Name;
		TArray<FString> Mounted;
		const TCHAR* ShaOfA;
		bool bKeeps;
	};
	// Each row is compared with what Enter stored: "mod.a" then "mod.b", with digest "aa" for the
	// first. Letter case in ids and digests does not count, but digest, order and number of mods
	// do.
	const FCase Cases[] = {
		{"the same Mods, another case of an id", {TEXT("MOD.A"), TEXT("mod.b")}, TEXT("AA"), true},
		{"another package of a Mod", {TEXT("mod.a"), TEXT("mod.b")}, TEXT("a2"), false},
		{"another mount order", {TEXT("mod.b"), TEXT("mod.a")}, TEXT("aa"), false},
		{"one Mod fewer", {TEXT("mod.a")}, TEXT("aa"), false},
	};
	for (const FCase& Case : Cases)
	{
		Registry.Records[TEXT("mod.a")].ArchiveSha256 = Case.ShaOfA;
		EXPECT_EQ(Profile.KeepsLocalMounts(Registry, Case.Mounted), Case.bKeeps) << Case.Name;
	}
	Registry.Records[TEXT("mod.a")].ArchiveSha256 = TEXT("aa");

	// While the session ran, mod.a became Active and mod.b failed.
	Registry.Records[TEXT("mod.a")].Info.State = EQuorvelState::Active;
	// B is written only before Restore, which may rebuild the map; the checks afterwards look the
	// record up again.
	FQuorvelModRecord& B = Registry.Records[TEXT("mod.b")];
	B.Info.State = EQuorvelState::Failed;
	B.Info.Error = TEXT("QV0000: failed");
	B.Info.bRestartRequired = true;
	// Both records were put aside as Mounted, so Active and Failed can only come from the registry
	// as it stands now. The error text and the restart flag must come along with the state.
	Profile.Restore(Registry, {TEXT("mod.a"), TEXT("mod.b")}, EQuorvelRestoredMods::KeepRunningState);
	EXPECT_EQ(Registry.Records[TEXT("mod.a")].Info.State, EQuorvelState::Active);
	EXPECT_EQ(Registry.Records[TEXT("mod.b")].Info.State, EQuorvelState::Failed);
	EXPECT_EQ(Registry.Records[TEXT("mod.b")].Info.Error, TEXT("QV0000: failed"));
	EXPECT_TRUE(Registry.Records[TEXT("mod.b")].Info.bRestartRequired);
	EXPECT_FALSE(Profile.bSessionProfileActive);
}

TEST(QuorvelSessionProfileState, AnEmptyLocalRegistryNeverCountsAsKeptMounts)
{
	FQuorvelModRegistry Empty;
	FQuorvelSessionProfileState Profile;
	Profile.Enter(TEXT("set"), Empty, {}, FQuorvelStartupProgress());
	// Two empty lists are equal, yet the answer must be false: with nothing mounted there is
	// nothing to keep.
	EXPECT_FALSE(Profile.KeepsLocalMounts(Empty, {}));
}
