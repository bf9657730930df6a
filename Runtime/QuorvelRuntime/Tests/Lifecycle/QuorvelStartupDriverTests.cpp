/*
 * Tests how Mods go from prepared packages to Ready, at two levels. QuorvelStartupDriver builds a
 * subsystem by hand, prepares the packages in the calling thread and calls Tick or
 * LoadSelectedMods directly, so phases, mounts and error texts can be checked call by call.
 * QuorvelStartupGame creates a game instance whose subsystem finds the packages itself, and moves
 * it along by pumping; packages must therefore be written before the game starts. Both fixtures
 * look into the subsystem through the test access class and count its Ready events.
 */
#include "Lifecycle/QuorvelStartup.h"

#include "EngineTestFixture.h"
#include "HAL/FileManager.h"
#include "IPlatformFilePak.h"
#include "HAL/PlatformFileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Misc/TestPump.h"
#include "PakWriter.h"
#include "QuorvelArchive.h"
#include "Packages/QuorvelManifestChecks.h"
#include "QuorvelCollaboratorFixture.h"
#include "QuorvelContract.h"
#include "QuorvelLocalizationFixture.h"
#include "QuorvelModFolderFixture.h"
#include "QuorvelRuntimeTestTypes.h"
#include "Lifecycle/QuorvelPakBackend.h"
#include "Lifecycle/QuorvelProcessProfile.h"
#include "QuorvelSettings.h"
#include "QuorvelSubsystem.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelTestSupport.h"
#include "QuorvelVerifiedCache.h"
#include "UObject/UObjectGlobals.h"
#include "Engine/GameInstance.h"
#include "Templates/Casts.h"
#include "UObject/GarbageCollection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
	using Access = FQuorvelSubsystemTestAccess;
	namespace Messages = QuorvelStartupMessages;

	FString ToFString(const std::string& Text)
	{
		return FString(UTF8_TO_TCHAR(Text.c_str()));
	}

	// A chain of three Mods: Base, then Middle needing Base, then Top needing Middle.
	std::vector<FQuorvelFixtureMod> Chain(uint32 FirstNumber)
	{
		// The returned list copies the three Mods, so their dependencies have to be declared
		// before it is built. Chain(0x100) uses the numbers 0x100 to 0x102; the tests keep to
		// separate ranges.
		FQuorvelFixtureMod Base(FirstNumber, "Chain Base");
		FQuorvelFixtureMod Middle(FirstNumber + 1, "Chain Middle");
		FQuorvelFixtureMod Top(FirstNumber + 2, "Chain Top");
		Middle.DependsOn(Base);
		Top.DependsOn(Middle);
		return {Base, Middle, Top};
	}

	// The content of a mounted Mod as the engine sees it: its marker package and the bytes of
	// the marker file.
	bool IsContentVisible(const FQuorvelFixtureMod& Mod)
	{
		// The lookup fills File, so it has to come before the read. Comparing the bytes as well
		// means that a package found at the right path with other content does not count as
		// visible.
		const FString Package = Mod.ContentRoot() + TEXT("Data/Marker");
		FString File;
		TArray<uint8> Bytes;
		return FPackageName::DoesPackageExist(Package, &File) && FFileHelper::LoadFileToArray(Bytes, *File)
			&& std::string(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num()) == Mod.MarkerBytes();
	}

	// Comparing as std::string is exact, while FString's own == ignores case, and gtest can print
	// both lists when they differ.
	std::vector<std::string> Strings(const TArray<FString>& Texts)
	{
		std::vector<std::string> Out;
		for (const FString& Text : Texts)
		{
			Out.push_back(ToUtf8(Text));
		}
		return Out;
	}
}

// A Mod subsystem without a game instance: the fixture's Contract, the records that discovery
// makes of the written packages, and their preparation finished but not yet merged; a start-up
// driver of the test's over its state.
class QuorvelStartupDriver : public ::testing::Test
{
protected:
	// Leaves the subsystem in Preparing with an empty preparation, which AddPrepared then fills
	// and marks finished. The subsystem is added to the root set because the fixture's raw pointer
	// does not keep it from garbage collection.
	void SetUp() override
	{
		Subsystem = NewObject<UQuorvelSubsystem>();
		Subsystem->AddToRoot();
		Access::Status(*Subsystem).Contract = Folder.Contract();
		Access::Mounted(*Subsystem).PublicTypes = Folder.Contract()->Types;
		Access::Startup(*Subsystem).Preparation = MakeShared<FQuorvelPreparationState, ESPMode::ThreadSafe>();
		Access::Startup(*Subsystem).Progress.State = EQuorvelReadiness::Preparing;
		Subsystem->OnReadyNative.AddLambda([this] { ++ReadyEvents; });
		Collaborators = MakeUnique<FQuorvelCollaborators>(*Subsystem);
	}

	void TearDown() override
	{
		// The collaborators were built over the subsystem, so they go before it. RemoveFromRoot
		// must come before MarkAsGarbage, which may not be called on a rooted object.
		Collaborators.Reset();
		QuorvelProcessProfiles::Remove(Subsystem);
		Subsystem->RemoveFromRoot();
		Subsystem->MarkAsGarbage();
		// The hook is static, so a binding left here would reach the next test.
		UQuorvelSubsystem::PrepareEditorSource.Unbind();
	}

	// Writes, registers and prepares the Mods.
	void AddPrepared(const std::vector<FQuorvelFixtureMod>& Mods)
	{
		// Does the preparation task's work at once. Each result is stored under the same id as its
		// record, and the counters are set after all results are in. An empty list still leaves a
		// finished preparation, with 0 of 0 done.
		FQuorvelPreparationState& State = *Access::Startup(*Subsystem).Preparation;
		const int64 Limit = QuorvelStartupLimits::PayloadLimit(GetDefault<UQuorvelSettings>()->MaxPayloadMiB);
		for (const FQuorvelFixtureMod& Mod : Mods)
		{
			const FQuorvelCachePackage Package = Folder.Package(Mod);
			const FString Path = Folder.Write(Mod, Package);
			FQuorvelModRecord Record;
			Record.Manifest = Package.DiscoveryManifest();
			Record.ArchivePath = Path;
			Record.Info.Id = Record.Manifest.Id;
			Record.Info.Guid = Record.Manifest.Guid;
			Record.Info.Name = Record.Manifest.Name;
			Record.Info.PluginName = Record.Manifest.PluginName;
			Record.Info.FileName = ToFString(Mod.FileName());
			// A copy, because the record is moved into the registry below while its id still
			// serves as the key.
			const FString Id = Record.Info.Id;
			State.Results.Add(Id, PrepareModPackage(Path, Record.Manifest, Limit, false, {}));
			EXPECT_TRUE(State.Results[Id].bOk) << Mod.Name << ": " << ToUtf8(State.Results[Id].Error);
			Access::Registry(*Subsystem).Records.Add(Id, MoveTemp(Record));
		}
		State.Completed = State.Results.Num();
		State.bFinished = true;
		Access::Startup(*Subsystem).Progress.TotalMods = State.Results.Num();
	}

	// The Mod must have gone through AddPrepared, since FindChecked asserts on an unknown id. Do
	// not keep the reference across an addition to Records, which may move the entries.
	FQuorvelModRecord& Record(const FQuorvelFixtureMod& Mod) { return Access::Registry(*Subsystem).Records.FindChecked(ToFString(Mod.Id())); }

	// Leaves the Mod's record as the merge of its prepared result does, without loading anything.
	void MergeOnly(const FQuorvelFixtureMod& Mod)
	{
		// The record takes the manifest, source folder, revision and archive path from the result,
		// while the verified folder goes into PreparedRuntimeDirs, where mounting looks for it.
		// The phase and the preparation's flags stay as they were, so a test that goes on with
		// Tick has to set those itself.
		const FString Id = ToFString(Mod.Id());
		const FQuorvelPreparedPackage& Prepared = Access::Startup(*Subsystem).Preparation->Results[Id];
		FQuorvelModRecord& Merged = Record(Mod);
		Merged.Manifest = Prepared.Manifest;
		Merged.ContentDir = Prepared.SourceCache.Dir;
		Merged.SourceRevision = Prepared.SourceCache.SourceRevision;
		Merged.RuntimeArchivePath = Prepared.RuntimeArchivePath;
		Access::Startup(*Subsystem).PreparedRuntimeDirs.Add(Id, Prepared.VerifiedCache.Dir);
	}

	FQuorvelStartupDriver& Driver() { return Collaborators->StartupDriver; }

	FQuorvelModFolderFixture Folder;
	UQuorvelSubsystem* Subsystem = nullptr;
	TUniquePtr<FQuorvelCollaborators> Collaborators;
	int32 ReadyEvents = 0;
};

TEST_F(QuorvelStartupDriver, LoadingRefusals)
{
	struct FCase
	{
		const char* Name;
		std::function<void(UQuorvelSubsystem&)> Change;
		const TCHAR* Expected;
	};
	const FCase Cases[] = {
		{"shutting down", [](UQuorvelSubsystem& S) { Access::Status(S).bDeinitializing = true; }, Messages::ShuttingDown},
		{"no Contract", [](UQuorvelSubsystem& S) { Access::Status(S).Contract = nullptr; }, Messages::NoContract},
	};
	for (const FCase& Case : Cases)
	{
		// Starts with a valid Contract, so that the shutting-down case can be refused for
		// bDeinitializing alone; the other case takes the Contract away again.
		UQuorvelSubsystem* Bare = NewObject<UQuorvelSubsystem>();
		Access::Status(*Bare).Contract = Folder.Contract();
		Case.Change(*Bare);
		FQuorvelCollaborators BareCollaborators(*Bare);
		// Starts as true, because a refused call that wrote false to it would otherwise go
		// unnoticed.
		bool bFinished = true;
		EXPECT_FALSE(BareCollaborators.StartupDriver.LoadSelectedMods(1, &bFinished, EQuorvelLoadStep::MountAndApplyPatches)) << Case.Name;
		EXPECT_EQ(ToUtf8(Bare->GetLastError()), ToUtf8(Case.Expected)) << Case.Name;
		EXPECT_FALSE(Access::Startup(*Bare).bLoadingStarted) << Case.Name;
		EXPECT_TRUE(bFinished) << Case.Name << ": a refused call leaves the finished flag alone";
		Bare->MarkAsGarbage();
	}
}

TEST_F(QuorvelStartupDriver, ThreePreparedModsMountOnePerTickThenReady)
{
	const std::vector<FQuorvelFixtureMod> Mods = Chain(0x100);
	AddPrepared(Mods);
	// Top stands before Base, and Middle is not listed at all. Neither may change the mount order,
	// which has to stay Base, Middle, Top.
	Access::Registry(*Subsystem).UserOrder = {ToFString(Mods[2].Id()), ToFString(Mods[0].Id())};

	struct FTick
	{
		bool bKeep;
		EQuorvelReadiness State;
		int32 Mounted;
	};
	// Three Mods take four ticks. The first merges the results and already mounts one Mod, the
	// third mounts the last and moves on to Applying, and the fourth reaches Ready and returns
	// false, which is how a ticker is told to stop.
	const FTick Ticks[] = {
		{true, EQuorvelReadiness::Mounting, 1},
		{true, EQuorvelReadiness::Mounting, 2},
		{true, EQuorvelReadiness::Applying, 3},
		{false, EQuorvelReadiness::Ready, 3},
	};
	for (int32 Index = 0; Index < static_cast<int32>(UE_ARRAY_COUNT(Ticks)); ++Index)
	{
		EXPECT_EQ(Driver().Tick(0.05f), Ticks[Index].bKeep) << "tick " << Index + 1;
		const FQuorvelStartupProgress& Progress = Access::Startup(*Subsystem).Progress;
		EXPECT_EQ(Progress.State, Ticks[Index].State) << "tick " << Index + 1;
		EXPECT_EQ(Access::Mounted(*Subsystem).MountedModIds.Num(), Ticks[Index].Mounted) << "tick " << Index + 1;
		// The count starts anew for mounting: preparation had completed 3, yet the first tick has
		// to report 1 of 3.
		if (Ticks[Index].State == EQuorvelReadiness::Mounting)
		{
			EXPECT_EQ(Progress.CompletedMods, Ticks[Index].Mounted) << "tick " << Index + 1;
			EXPECT_EQ(Progress.TotalMods, 3) << "tick " << Index + 1;
		}
	}

	const FQuorvelStartupProgress& Progress = Access::Startup(*Subsystem).Progress;
	EXPECT_EQ(ToUtf8(Progress.Message), ToUtf8(Messages::Ready));
	EXPECT_TRUE(Progress.Failures.IsEmpty());
	EXPECT_EQ(Strings(Access::Mounted(*Subsystem).MountedModIds), (std::vector<std::string>{Mods[0].Id(), Mods[1].Id(), Mods[2].Id()}))
		<< "dependencies mount before their dependents whatever the player's order";
	EXPECT_EQ(ReadyEvents, 1);
	// The last Tick of this test builds on this: with the preparation gone, the driver has nothing
	// to do and returns false.
	EXPECT_FALSE(Access::Startup(*Subsystem).Preparation.IsValid());
	for (const FQuorvelFixtureMod& Mod : Mods)
	{
		EXPECT_EQ(Record(Mod).Info.State, EQuorvelState::Mounted) << Mod.Name;
		EXPECT_TRUE(Record(Mod).ContentDir.StartsWith(QuorvelVerifiedCache::VerifiedCacheRoot())) << Mod.Name << ": mounted from its verified runtime";
		EXPECT_TRUE(IsContentVisible(Mod)) << Mod.Name;
	}
	EXPECT_TRUE(Access::Startup(*Subsystem).PreparedRuntimeDirs.IsEmpty());

	// Loading again mounts nothing that is mounted and reaches the end of the order.
	bool bFinished = false;
	EXPECT_TRUE(Driver().LoadSelectedMods(1, &bFinished, EQuorvelLoadStep::MountOnly));
	EXPECT_TRUE(bFinished);
	EXPECT_EQ(Access::Mounted(*Subsystem).MountedModIds.Num(), 3);
	EXPECT_FALSE(Driver().Tick(0.05f)) << "the driver stops once the preparation is released";
}

TEST_F(QuorvelStartupDriver, PublishedProgressOfSevenModsNeverGoesBack)
{
	std::vector<FQuorvelFixtureMod> Mods;
	for (uint32 Number = 0x160; Number < 0x167; ++Number)
	{
		Mods.emplace_back(Number, "Progress " + std::to_string(Number));
	}
	AddPrepared(Mods);
	// Starts at 1 so that it ends as the number of Tick calls, including the last one, which
	// returns false and skips the body. Seven Mods should need eight calls, one for each mount and
	// one for applying.
	int32 Ticks = 1;
	while (Driver().Tick(0.05f))
	{
		ASSERT_LT(++Ticks, 20) << "the start-up never became Ready";
	}

	// The phase change reports what mounting has done so far; then one Mod per tick.
	std::vector<std::string> Expected;
	// Gives eight entries, 0/7 to 7/7. With Applying and Ready the whole list has ten, although
	// there are fewer ticks, because one tick can publish more than once.
	for (int32 Done = 0; Done <= 7; ++Done)
	{
		Expected.push_back("Mounting " + std::to_string(Done) + "/7");
	}
	Expected.push_back("Applying 7/7");
	Expected.push_back("Ready 7/7");
	std::vector<std::string> Published;
	// Comparing the complete list catches a repeated, missing or backward step alike. A state
	// outside the three phases becomes "other", which matches no expected entry.
	for (const FQuorvelStartupProgress& Progress : Collaborators->Published)
	{
		const char* Phase = Progress.State == EQuorvelReadiness::Mounting ? "Mounting" : Progress.State == EQuorvelReadiness::Applying ? "Applying"
			: Progress.State == EQuorvelReadiness::Ready ? "Ready" : "other";
		Published.push_back(std::string(Phase) + " " + std::to_string(Progress.CompletedMods) + "/" + std::to_string(Progress.TotalMods));
	}
	EXPECT_EQ(Published, Expected);
}

TEST_F(QuorvelStartupDriver, DependencyThatFailsToMountFailsItsDependents)
{
	const std::vector<FQuorvelFixtureMod> Mods = Chain(0x110);
	AddPrepared(Mods);
	// Merged by hand, because a tick merges and mounts in the same call and would leave no moment
	// in between to take the base's folder away.
	for (const FQuorvelFixtureMod& Mod : Mods)
	{
		MergeOnly(Mod);
	}
	// Without its verified runtime folder the base cannot mount. The driver mounts one Mod per tick,
	// so its dependents are only reached in later ticks, after the base has failed.
	Access::Startup(*Subsystem).PreparedRuntimeDirs.Remove(ToFString(Mods[0].Id()));
	// This is how a tick leaves things after merging. Left in Preparing with unconsumed results,
	// the first tick would merge them itself and put the base's folder back.
	Access::Startup(*Subsystem).Preparation->bConsumed = true;
	Access::Startup(*Subsystem).Progress.State = EQuorvelReadiness::Mounting;

	int32 Ticks = 1;
	while (Driver().Tick(0.05f))
	{
		ASSERT_LT(++Ticks, 10) << "the start-up never became Ready";
	}
	EXPECT_GE(Ticks, 3) << "mounting and applying took separate ticks";
	const FQuorvelStartupProgress& Progress = Access::Startup(*Subsystem).Progress;
	EXPECT_EQ(Progress.State, EQuorvelReadiness::Ready);
	EXPECT_EQ(ToUtf8(Progress.Message), ToUtf8(Messages::ReadyWithFailures));
	const FString Base = ToFString(Mods[0].Id());
	const FString Middle = ToFString(Mods[1].Id());
	const FString Top = ToFString(Mods[2].Id());
	// Failures are listed in load order as id, colon and text. Base gives its own cause; Middle
	// fails through Base, and Top through Middle, the one Mod it names as a dependency.
	EXPECT_EQ(Strings(Progress.Failures), Strings({Base + TEXT(": ") + Messages::RuntimeNotPrepared, Middle + TEXT(": ") + Messages::DependencyFailed,
											  Top + TEXT(": ") + Messages::DependencyFailed}));
	// The last failure stays in LastError, so the base's own cause is found in the failure list
	// and not here.
	EXPECT_EQ(ToUtf8(Subsystem->GetLastError()), ToUtf8(Messages::DependencyFailed));
	EXPECT_TRUE(Access::Mounted(*Subsystem).MountedModIds.IsEmpty());
	EXPECT_EQ(ReadyEvents, 1);
}

TEST_F(QuorvelStartupDriver, OverridePakOrderFollowsThePlayersOrder)
{
	const FQuorvelFixtureMod First(0x150, "Override First");
	const FQuorvelFixtureMod Second(0x151, "Override Second");
	AddPrepared({First, Second});
	for (const FQuorvelFixtureMod* Mod : {&First, &Second})
	{
		MergeOnly(*Mod);
		FQuorvelModRecord& Merged = Record(*Mod);
		// Entry names are relative to this mount point, so both Mods supply
		// ../../../Game/Content/Props/Crate.uasset. That is the file read back at the end, and its
		// text names the Mod whose Pak won.
		FPakWriter Writer(TEXT("../../../Game/Content/"));
		const std::string Crate = "crate of " + Mod->Name;
		FString Error;
		ASSERT_TRUE(Writer.AddFile(TEXT("Props/Crate.uasset"), TArrayView<const uint8>(reinterpret_cast<const uint8*>(Crate.data()), Crate.size()), Error));
		TArray<uint8> Pak;
		ASSERT_TRUE(Writer.WriteToMemory(Pak, Error));
		WriteBytes(Access::Startup(*Subsystem).PreparedRuntimeDirs[Merged.Info.Id] / TEXT("override.pak"), std::vector<uint8>(Pak.GetData(), Pak.GetData() + Pak.Num()));
		// The prepared manifest knows nothing of this Pak, so its entry is added by hand. Digest
		// and size come from the same bytes that were written to the verified folder and have to
		// be kept in step with them.
		FQuorvelPayload& Payload = Merged.Manifest.Files.AddDefaulted_GetRef();
		Payload.Path = TEXT("override.pak");
		Payload.Sha256 = ToFString(FQuorvelManifestFixture::Sha256Hex(std::string(reinterpret_cast<const char*>(Pak.GetData()), Pak.Num())));
		Payload.Size = Pak.Num();
		Merged.Manifest.OverridePackages = {TEXT("/Game/Props/Crate")};
	}
	// The player put the second Mod first: its override Pak gets the higher order and wins.
	Access::Registry(*Subsystem).UserOrder = {ToFString(Second.Id()), ToFString(First.Id())};

	bool bFinished = false;
	// Both Mods have to mount in this single call, hence MountsWhenApplying in place of the limit
	// of 1 used by the other tests.
	EXPECT_TRUE(Driver().LoadSelectedMods(QuorvelStartupLimits::MountsWhenApplying, &bFinished, EQuorvelLoadStep::MountOnly)) << ToUtf8(Subsystem->GetLastError());
	// With no dependency between them, the Mods mount in the player's order. Second is therefore
	// mounted before First and must still win the file below, so being mounted last is not what
	// decides.
	EXPECT_EQ(Strings(Access::Mounted(*Subsystem).MountedModIds), (std::vector<std::string>{Second.Id(), First.Id()}));
	TArray<uint8> Bytes;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Bytes, *(FPaths::ProjectContentDir() / TEXT("Props/Crate.uasset"))));
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num()), "crate of Override Second");
}

TEST_F(QuorvelStartupDriver, NothingToLoadGoesThroughApplyingToReady)
{
	// With no Mod to mount, the first tick goes from Preparing straight to Applying. Ready still
	// takes a second tick of its own.
	AddPrepared({});
	EXPECT_TRUE(Driver().Tick(0.05f));
	EXPECT_EQ(Access::Startup(*Subsystem).Progress.State, EQuorvelReadiness::Applying);
	EXPECT_FALSE(Driver().Tick(0.05f));
	const FQuorvelStartupProgress& Progress = Access::Startup(*Subsystem).Progress;
	EXPECT_EQ(Progress.State, EQuorvelReadiness::Ready);
	EXPECT_EQ(ToUtf8(Progress.Message), ToUtf8(Messages::Ready));
	EXPECT_TRUE(Progress.Failures.IsEmpty());
	EXPECT_EQ(ReadyEvents, 1);
}

TEST_F(QuorvelStartupDriver, PreparationFailuresAreMergedWithTheirText)
{
	struct FCase
	{
		const char* Name;
		std::function<void(FQuorvelPreparedPackage&, UQuorvelContract&)> Change;
		std::string Expected;
	};
	// Each change is made after preparation has succeeded, so it is the merge in the first tick
	// that has to notice it.
	const FCase Cases[] = {
		{"preparation refused", [](FQuorvelPreparedPackage& P, UQuorvelContract&) { P.bOk = false; P.Error = TEXT("QV1517: changed"); }, "QV1517: changed"},
		{"preparation refused without a reason", [](FQuorvelPreparedPackage& P, UQuorvelContract&) { P.bOk = false; P.Error.Empty(); },
			ToUtf8(QuorvelStartupMessages::PreparationFailed)},
		{"prepared manifest no longer fits", [](FQuorvelPreparedPackage&, UQuorvelContract& C) { C.GameId = TEXT("other.game"); },
			ToUtf8(QuorvelCompatibilityMessages::IdentityMismatch)},
	};
	uint32 Number = 0x120;
	for (const FCase& Case : Cases)
	{
		// Gives each case a new subsystem. Folder is a member and lives on through all of them,
		// which is why the Mod number goes up and the Contract's game id is put back at the end of
		// the body.
		TearDown();
		SetUp();
		const FQuorvelFixtureMod Mod(Number++, "Merged");
		AddPrepared({Mod});
		Case.Change(Access::Startup(*Subsystem).Preparation->Results.begin()->Value, *Folder.Contract());
		// Emptied so that a text found after the tick can only have come from the merge.
		Access::Status(*Subsystem).LastError.Empty();

		EXPECT_TRUE(Driver().Tick(0.05f)) << Case.Name;
		EXPECT_EQ(Record(Mod).Info.State, EQuorvelState::Failed) << Case.Name;
		EXPECT_EQ(ToUtf8(Record(Mod).Info.Error), Case.Expected) << Case.Name;
		EXPECT_TRUE(Subsystem->GetLastError().IsEmpty()) << Case.Name << ": a merge failure belongs to the Mod only";
		EXPECT_EQ(Access::Startup(*Subsystem).Progress.State, EQuorvelReadiness::Applying) << Case.Name << ": nothing left to mount";
		// The subsystem uses the same Contract object as Folder, so a changed game id would carry
		// over into the next case's preparation.
		Folder.Contract()->GameId = TEXT("sample.game");
	}
}

// Each case changes one thing of a merged Mod before it is loaded.
TEST_F(QuorvelStartupDriver, ChecksOfOneMod)
{
	struct FCase
	{
		const char* Name;
		std::function<void(FQuorvelModRecord&, UQuorvelSubsystem&, const FString& Id)> Change;
		// Empty: the Mod mounts.
		std::function<FString(const FQuorvelModRecord&)> Expected;
	};
	// Turns a fixed text into a function of the record. Expected is a function because one
	// message, that of the missing Content folder, ends with the Mod's own path and can't be
	// written down beforehand.
	auto Text = [](const FString& Value) { return [Value](const FQuorvelModRecord&) { return Value; }; };
	const FCase Cases[] = {
		{"prepared runtime Mod", [](FQuorvelModRecord&, UQuorvelSubsystem&, const FString&) {}, {}},
		{"no verified runtime folder", [](FQuorvelModRecord&, UQuorvelSubsystem& S, const FString& Id) { Access::Startup(S).PreparedRuntimeDirs.Remove(Id); },
			Text(Messages::RuntimeNotPrepared)},
		{"runtime archive gone", [](FQuorvelModRecord& R, UQuorvelSubsystem&, const FString&) { R.RuntimeArchivePath += TEXT(".gone"); },
			Text(QuorvelArchiveMessages::MissingOrTooLarge)},
		{"no longer fits the Contract", [](FQuorvelModRecord&, UQuorvelSubsystem& S, const FString&) { Access::Status(S).Contract->GameId = TEXT("other.game"); },
			Text(QuorvelCompatibilityMessages::IdentityMismatch)},
		{"translation Mod without translations",
			[](FQuorvelModRecord& R, UQuorvelSubsystem& S, const FString& Id) {
				// The prepared catalog was written for a content Mod, so it is replaced by one
				// without types to suit the changed flag. What remains wrong is that the Mod
				// brings no translations.
				R.Manifest.bTranslationOnly = true;
				const std::string Catalog = R"({"formatVersion":1,"pluginName":")" + ToUtf8(R.Manifest.PluginName) + R"(","types":[]})";
				WriteBytes(Access::Startup(S).PreparedRuntimeDirs[Id] / TEXT("catalog.json"), std::vector<uint8>(Catalog.begin(), Catalog.end()));
			},
			Text(Messages::NoTranslations)},
		{"payload list without content.pak",
			[](FQuorvelModRecord& R, UQuorvelSubsystem&, const FString&) {
				// Takes away the manifest entry and leaves the file on disk alone, so the refusal
				// has to come from the payload list.
				R.Manifest.Files.RemoveAll([](const FQuorvelPayload& P) { return P.Path == TEXT("content.pak"); });
			},
			Text(Messages::NoContentPak)},
		{"override packages without override.pak",
			[](FQuorvelModRecord& R, UQuorvelSubsystem&, const FString&) { R.Manifest.OverridePackages = {TEXT("/Game/Props/Crate")}; },
			Text(Messages::NoOverridePak)},
		{"only map packages overridden",
			[](FQuorvelModRecord& R, UQuorvelSubsystem& S, const FString&) {
				// Like the case before, this Mod overrides a package without an override.pak, but
				// since it is a map package the Mod has to mount. The group spells the package in
				// lower case, and that difference must be accepted too.
				FQuorvelAssetInfo& Map = Access::Status(S).Contract->AssetPolicies.AddDefaulted_GetRef();
				Map.PackagePath = TEXT("/Game/Maps/Arena");
				Map.ClassPath = TEXT("/Script/Engine.World");
				Map.bPublic = true;
				Map.bEditable = true;
				Map.MapPackages = {TEXT("/Game/Maps/Arena")};
				R.Manifest.OverridePackages = {TEXT("/Game/Maps/Arena")};
				FQuorvelMapOverrideGroup& Group = R.Manifest.MapOverrideGroups.AddDefaulted_GetRef();
				Group.MapPath = TEXT("/Game/Maps/Arena");
				Group.Packages = {TEXT("/game/maps/arena")};
			},
			{}},
		{"source Mod without a Content folder", [](FQuorvelModRecord& R, UQuorvelSubsystem&, const FString&) { R.Manifest.FormatVersion = 7; },
			[](const FQuorvelModRecord& R) { return Messages::NoContentFolder + (R.ContentDir / TEXT("Content")); }},
		{"source Mod without its entry class",
			[](FQuorvelModRecord& R, UQuorvelSubsystem&, const FString&) {
				// The format version makes this a source Mod, as in the case before. An empty
				// Content folder gets it past that case's check, so that loading goes on to look
				// for the entry class.
				R.Manifest.FormatVersion = 7;
				IFileManager::Get().MakeDirectory(*(R.ContentDir / TEXT("Content")), true);
			},
			Text(Messages::NoEntryClass)},
		{"catalog class already registered",
			[](FQuorvelModRecord& R, UQuorvelSubsystem& S, const FString&) {
				// Registers the Mod's own entry class in upper case, so the collision is found
				// only if class paths are compared without regard to case.
				Access::Mounted(S).PublicTypes.AddDefaulted_GetRef().ClassPath = FSoftClassPath(R.Manifest.EntryClass.ToUpper());
			},
			Text(Messages::CatalogCollision)},
		{"workspace Mod refused by the editor",
			[](FQuorvelModRecord& R, UQuorvelSubsystem&, const FString&) {
				R.bWorkspaceMod = true;
				// The hook's text has to arrive unchanged as the error of both the Mod and the
				// subsystem.
				UQuorvelSubsystem::PrepareEditorSource.BindLambda([](FQuorvelManifest&, FString& Error) {
					Error = TEXT("QV5000: workspace not ready");
					return false;
				});
			},
			Text(TEXT("QV5000: workspace not ready"))},
	};
	uint32 Number = 0x130;
	for (const FCase& Case : Cases)
	{
		TearDown();
		SetUp();
		const FQuorvelFixtureMod Mod(Number++, "Checked");
		AddPrepared({Mod});
		const FString Id = ToFString(Mod.Id());
		MergeOnly(Mod);
		Case.Change(Record(Mod), *Subsystem, Id);
		// Worked out before loading, because the text may quote ContentDir, which mounting a
		// runtime Mod points at its verified folder.
		const FString Expected = Case.Expected ? Case.Expected(Record(Mod)) : FString();

		bool bFinished = false;
		EXPECT_EQ(Driver().LoadSelectedMods(1, &bFinished, EQuorvelLoadStep::MountOnly), Expected.IsEmpty()) << Case.Name;
		// True for a failed Mod as well: it is the whole order, and a failure counts as dealt
		// with. The return value is what tells success from failure.
		EXPECT_TRUE(bFinished) << Case.Name;
		EXPECT_EQ(Record(Mod).Info.State, Expected.IsEmpty() ? EQuorvelState::Mounted : EQuorvelState::Failed) << Case.Name;
		EXPECT_EQ(ToUtf8(Record(Mod).Info.Error), ToUtf8(Expected)) << Case.Name;
		EXPECT_EQ(ToUtf8(Subsystem->GetLastError()), ToUtf8(Expected)) << Case.Name;
		EXPECT_EQ(IsContentVisible(Mod), Expected.IsEmpty()) << Case.Name << ": a failed Mod leaves nothing mounted";
		const FString PluginName = Record(Mod).Manifest.PluginName;
		// False for a failed Mod and for a workspace Mod. The one workspace case here is refused,
		// so both terms agree on it.
		const bool bOwnMount = !Record(Mod).bWorkspaceMod && Expected.IsEmpty();
		// Looks at the runtime's own mounts here and at the engine's package mount points below,
		// since either could be left behind without the other.
		EXPECT_EQ(QuorvelPakMounts::FindModMount(PluginName) != nullptr, bOwnMount) << Case.Name << ": the namespace is mounted only while the Mod is";
		EXPECT_EQ(FPackageName::MountPointExists(TEXT("/") + PluginName + TEXT("/")), bOwnMount) << Case.Name;
		EXPECT_EQ(Access::Mounted(*Subsystem).MountedModIds.Num(), Expected.IsEmpty() ? 1 : 0) << Case.Name;
		Folder.Contract()->GameId = TEXT("sample.game");
		UQuorvelSubsystem::PrepareEditorSource.Unbind();
	}
}

// A headless game over a Mods folder: the game instance's Mod subsystem discovers and prepares
// the packages on start-up, and the test pump drives its start-up ticker and preparation task.
class QuorvelStartupGame : public FEngineTestFixture
{
protected:
	void SetUp() override
	{
		FEngineTestFixture::SetUp();
		Folder = std::make_unique<FQuorvelModFolderFixture>();
	}

	void TearDown() override
	{
		FEngineTestFixture::TearDown();
		Folder.reset();
	}

	// Starts the game; the gate holds Game worlds for the Mod subsystem.
	UQuorvelSubsystem* StartGame()
	{
		// The subsystem starts preparing while the instance is created, so the packages must
		// already be in Folder. Ticks come from pumping, so the listener added below is in place
		// before Ready can be reached.
		UGameInstance* GameInstance = CreateGameInstance();
		UQuorvelSubsystem* Subsystem = GameInstance->GetSubsystem<UQuorvelSubsystem>();
		// There is one gate for the whole process. It asks this subsystem about any world, and
		// starting another game through StartGame binds it anew.
		FWorldDelegates::WorldBeginPlayGate.BindLambda([Subsystem](UWorld* World) { return Subsystem->CanBeginWorld(World); });
		Subsystem->OnReadyNative.AddLambda([this] { ++ReadyEvents; });
		return Subsystem;
	}

	// Pumps one start-up tick (the driver runs every 0.05 s).
	static void Tick() { Pump(0.05f); }

	static EQuorvelReadiness Readiness(UQuorvelSubsystem& Subsystem) { return Subsystem.GetStartupProgress().State; }

	static const FQuorvelModRecord& Record(UQuorvelSubsystem& Subsystem, const FQuorvelFixtureMod& Mod)
	{
		return Access::Registry(Subsystem).Records.FindChecked(ToFString(Mod.Id()));
	}

	// Waits for the ticker and the preparation to be gone, since a cancelled start-up keeps both
	// until its task has stopped. Returns false if the limit runs out first.
	static bool PumpUntilStopped(UQuorvelSubsystem& Subsystem)
	{
		return FTestPump::PumpUntil([&Subsystem] { return !Access::Startup(Subsystem).TickerHandle.IsValid() && !Access::Startup(Subsystem).Preparation.IsValid(); },
			20, 0.05f);
	}

	// Held by pointer so that it is created after the engine fixture is set up and destroyed after
	// the game has been torn down. As a plain member it would exist before SetUp.
	std::unique_ptr<FQuorvelModFolderFixture> Folder;
	int32 ReadyEvents = 0;
};

TEST_F(QuorvelStartupGame, ValidModsReachReadyTickByTickAndTheBrokenOneFails)
{
	const std::vector<FQuorvelFixtureMod> Mods = Chain(0x200);
	FQuorvelFixtureMod Broken(0x210, "Broken Mod");
	Broken.Break = FQuorvelFixtureMod::EBreak::ContentPakDigest;
	for (const FQuorvelFixtureMod& Mod : Mods)
	{
		Folder->Write(Mod);
	}
	// No Mod of the chain depends on this one, so its failure must not keep the other three from
	// mounting.
	Folder->Write(Broken);

	UQuorvelSubsystem* Subsystem = StartGame();
	ASSERT_EQ(Readiness(*Subsystem), EQuorvelReadiness::Preparing) << ToUtf8(Subsystem->GetLastError());
	UWorld* World = CreatePlayWorld(EWorldType::Game, nullptr, Subsystem->GetGameInstance());
	// The test never calls BeginPlay again. The gate turns this call down, and the start-up has to
	// begin the held world itself when it reaches Ready.
	World->BeginPlay();
	EXPECT_FALSE(World->HasBegunPlay()) << "the gate holds the world while Mods prepare";

	// The first tick finds the task running; the pump then runs the task to its end.
	struct FStep
	{
		EQuorvelReadiness State;
		int32 Mounted;
	};
	// Five pumps, one more than the driver needs with finished results, because the first still
	// finds the task running. The broken Mod fails in preparation and takes up no mounting tick.
	const FStep Steps[] = {
		{EQuorvelReadiness::Preparing, 0},
		{EQuorvelReadiness::Mounting, 1},
		{EQuorvelReadiness::Mounting, 2},
		{EQuorvelReadiness::Applying, 3},
		{EQuorvelReadiness::Ready, 3},
	};
	for (int32 Index = 0; Index < static_cast<int32>(UE_ARRAY_COUNT(Steps)); ++Index)
	{
		Tick();
		EXPECT_EQ(Readiness(*Subsystem), Steps[Index].State) << "pump " << Index + 1;
		EXPECT_EQ(Access::Mounted(*Subsystem).MountedModIds.Num(), Steps[Index].Mounted) << "pump " << Index + 1;
		EXPECT_EQ(World->HasBegunPlay(), Steps[Index].State == EQuorvelReadiness::Ready) << "pump " << Index + 1;
	}

	EXPECT_EQ(Strings(Access::Mounted(*Subsystem).MountedModIds), (std::vector<std::string>{Mods[0].Id(), Mods[1].Id(), Mods[2].Id()}));
	for (const FQuorvelFixtureMod& Mod : Mods)
	{
		EXPECT_EQ(Record(*Subsystem, Mod).Info.State, EQuorvelState::Mounted) << Mod.Name;
		EXPECT_TRUE(IsContentVisible(Mod)) << Mod.Name;
	}
	const FQuorvelModRecord& Failed = Record(*Subsystem, Broken);
	EXPECT_EQ(Failed.Info.State, EQuorvelState::Failed);
	EXPECT_FALSE(IsContentVisible(Broken));
	const FQuorvelStartupProgress Progress = Subsystem->GetStartupProgress();
	EXPECT_EQ(ToUtf8(Progress.Message), ToUtf8(Messages::ReadyWithFailures));
	EXPECT_EQ(Strings(Progress.Failures), std::vector<std::string>{Broken.Id() + ": " + ToUtf8(Failed.Info.Error)});
	EXPECT_EQ(ToUtf8(Failed.Info.Error), "QV1104: payload SHA-256 mismatch: content.pak");
	EXPECT_TRUE(Subsystem->IsReady());
	EXPECT_EQ(Access::Startup(*Subsystem).PendingWorld.Get(), nullptr);

	// A ticker that was still registered, or a second Ready event, would show up during these
	// extra pumps.
	FTestPump::PumpTimes(5, 0.05f);
	EXPECT_EQ(ReadyEvents, 1);
	EXPECT_FALSE(Access::Startup(*Subsystem).TickerHandle.IsValid());
}

TEST_F(QuorvelStartupGame, CancelThenRetry)
{
	const std::vector<FQuorvelFixtureMod> Mods = Chain(0x220);
	for (const FQuorvelFixtureMod& Mod : Mods)
	{
		Folder->Write(Mod);
	}
	UQuorvelSubsystem* Subsystem = StartGame();
	ASSERT_EQ(Readiness(*Subsystem), EQuorvelReadiness::Preparing);

	Subsystem->CancelStartup();
	EXPECT_EQ(Readiness(*Subsystem), EQuorvelReadiness::Cancelled);
	EXPECT_FALSE(Subsystem->RetryStartup()) << "the cancelled task has not finished yet";
	// Cancelling changes the state at once, but the task runs out only while pumping. Until then
	// its preparation is still held, and a retry is refused.
	ASSERT_TRUE(PumpUntilStopped(*Subsystem));
	EXPECT_EQ(Readiness(*Subsystem), EQuorvelReadiness::Cancelled);
	EXPECT_TRUE(Access::Mounted(*Subsystem).MountedModIds.IsEmpty());
	EXPECT_EQ(ReadyEvents, 0);

	// The retry prepares the same packages again from the start. The cancelled run raised no Ready
	// event, so the total at the end is 1.
	ASSERT_TRUE(Subsystem->RetryStartup()) << ToUtf8(Subsystem->GetLastError());
	EXPECT_EQ(Readiness(*Subsystem), EQuorvelReadiness::Preparing);
	EXPECT_TRUE(FTestPump::PumpUntil([Subsystem] { return Subsystem->IsReady(); }, 20, 0.05f));
	EXPECT_EQ(ToUtf8(Subsystem->GetStartupProgress().Message), ToUtf8(Messages::Ready));
	EXPECT_EQ(Access::Mounted(*Subsystem).MountedModIds.Num(), 3);
	EXPECT_EQ(ReadyEvents, 1);
}

TEST_F(QuorvelStartupGame, RefusedOrdersCarryTheirTexts)
{
	FQuorvelFixtureMod Host(0x230, "Host");
	FQuorvelFixtureMod CycleA(0x231, "Cycle A");
	FQuorvelFixtureMod CycleB(0x232, "Cycle B");
	CycleA.DependsOn(CycleB);
	CycleB.DependsOn(CycleA);
	FQuorvelFixtureMod Missing(0x233, "Needs Missing");
	// This dependency is never written to the folder. Its id depends on the number and not on the
	// name, so the expected text below can rebuild it from 0x2FF and an empty name.
	Missing.DependsOn(FQuorvelFixtureMod(0x2FF, "Never Installed"));
	FQuorvelFixtureMod Rival(0x234, "Rival");
	// Declared on one side only: Rival fails, and Host, which says nothing about Rival, mounts.
	Rival.ConflictsWith(Host);
	for (const FQuorvelFixtureMod* Mod : {&Host, &CycleA, &CycleB, &Missing, &Rival})
	{
		Folder->Write(*Mod);
	}
	UQuorvelSubsystem* Subsystem = StartGame();
	ASSERT_TRUE(FTestPump::PumpUntil([Subsystem] { return Subsystem->IsReady(); }, 20, 0.05f));

	// One text serves for several causes, followed by the id of the dependency, so a missing Mod
	// and a failed one read alike.
	const std::string Dependency = "QV1501: missing, disabled, cyclic, failed or version-mismatched dependency: ";
	struct FExpected
	{
		const FQuorvelFixtureMod* Mod;
		EQuorvelState State;
		std::string Error;
	};
	// The two halves of the cycle get different texts. The cycle is reported on A, and B then
	// fails because it depends on A.
	const FExpected Expected[] = {
		{&Host, EQuorvelState::Mounted, ""},
		{&CycleA, EQuorvelState::Failed, "QV1500: dependency cycle"},
		{&CycleB, EQuorvelState::Failed, Dependency + CycleA.Id()},
		{&Missing, EQuorvelState::Failed, Dependency + FQuorvelFixtureMod(0x2FF, "").Id()},
		{&Rival, EQuorvelState::Failed, "QV1507: declared conflict with " + Host.Id()},
	};
	std::vector<std::string> Failures;
	for (const FExpected& Case : Expected)
	{
		const FQuorvelModRecord& Mod = Record(*Subsystem, *Case.Mod);
		EXPECT_EQ(Mod.Info.State, Case.State) << Case.Mod->Name;
		EXPECT_EQ(ToUtf8(Mod.Info.Error), Case.Error) << Case.Mod->Name;
		if (!Case.Error.empty())
		{
			Failures.push_back(Case.Mod->Id() + ": " + Case.Error);
		}
	}
	// Sorted on both sides, as the order of reporting does not matter here. Comparing the whole
	// lists also shows that Host is not reported.
	std::vector<std::string> Reported = Strings(Subsystem->GetStartupProgress().Failures);
	std::sort(Reported.begin(), Reported.end());
	std::sort(Failures.begin(), Failures.end());
	EXPECT_EQ(Reported, Failures);
	EXPECT_EQ(Strings(Access::Mounted(*Subsystem).MountedModIds), std::vector<std::string>{Host.Id()});
}

TEST_F(QuorvelStartupGame, UnmountLeavesNoMountBehind)
{
	const std::vector<FQuorvelFixtureMod> Mods = Chain(0x240);
	for (const FQuorvelFixtureMod& Mod : Mods)
	{
		Folder->Write(Mod);
	}
	UQuorvelSubsystem* Subsystem = StartGame();
	ASSERT_TRUE(FTestPump::PumpUntil([Subsystem] { return Subsystem->IsReady(); }, 20, 0.05f));
	FPakPlatformFile* PakLayer = static_cast<FPakPlatformFile*>(FPlatformFileManager::Get().FindPlatformFile(FPakPlatformFile::GetTypeName()));
	ASSERT_NE(PakLayer, nullptr);
	TArray<FString> PaksBefore;
	PakLayer->GetMountedPakFilenames(PaksBefore);
	// The running game holds each Mod's name map; the game ends and lets them go first.
	TArray<TPair<FString, FString>> Mounts;
	// Names and folders are copied while the game still runs, because the records belong to the
	// subsystem and may be gone after the collection below.
	for (const FQuorvelFixtureMod& Mod : Mods)
	{
		const FQuorvelModRecord& Mounted = Record(*Subsystem, Mod);
		Mounts.Emplace(Mounted.Manifest.PluginName, Mounted.ContentDir);
	}
	CastChecked<UGameInstance>(Subsystem->GetOuter())->Shutdown();
	CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);

	// Goes from Top to Base, so that each Mod is unmounted before the one it depends on. The index
	// is signed because an unsigned one would never fall below 0 to end the loop.
	for (int32 Index = Mods.size() - 1; Index >= 0; --Index)
	{
		const FQuorvelFixtureMod& Mod = Mods[Index];
		// Mounts outlive the game that made them: the content is still visible after Shutdown and
		// the collection, and goes only with TryUnmountEditorMod.
		ASSERT_TRUE(IsContentVisible(Mod)) << Mod.Name;
		const FString PakPath = FPaths::ConvertRelativePathToFull(Mounts[Index].Value / TEXT("content.pak"));
		EXPECT_TRUE(PaksBefore.ContainsByPredicate([&PakPath](const FString& Pak) { return Pak.Equals(PakPath, ESearchCase::IgnoreCase); })) << Mod.Name;

		FString Error;
		EXPECT_TRUE(UQuorvelSubsystem::TryUnmountEditorMod(Mounts[Index].Key, {}, Error)) << Mod.Name << ": " << ToUtf8(Error);
		EXPECT_FALSE(IsContentVisible(Mod)) << Mod.Name;
		EXPECT_FALSE(FPackageName::MountPointExists(Mod.ContentRoot())) << Mod.Name;
		TArray<FString> PaksAfter;
		PakLayer->GetMountedPakFilenames(PaksAfter);
		EXPECT_FALSE(PaksAfter.ContainsByPredicate([&PakPath](const FString& Pak) { return Pak.Equals(PakPath, ESearchCase::IgnoreCase); })) << Mod.Name;
	}
	// An entry could stay in the list of mounts although its content and mount point are gone, so
	// the list is checked as well.
	TMap<FString, TArray<FString>> EditorMounts;
	UQuorvelSubsystem::GetEditorMounts(EditorMounts);
	for (const FQuorvelFixtureMod& Mod : Mods)
	{
		EXPECT_FALSE(EditorMounts.Contains(ToFString(Mod.Namespace()))) << Mod.Name;
	}
}

// Two game instances of one process share the verified caches: while the first has prepared and is
// loading its Mods, the second prepares the same packages. An unchanged "runtime.zip" is never
// rewritten, so the first instance's loading reads whole files and both reach Ready with every Mod.
TEST_F(QuorvelStartupGame, TwoGameInstancesPrepareAndLoadTheSamePackages)
{
	const std::vector<FQuorvelFixtureMod> Mods = Chain(0x250);
	for (const FQuorvelFixtureMod& Mod : Mods)
	{
		Folder->Write(Mod);
	}
	UQuorvelSubsystem* First = StartGame();
	// One Mod is mounted per tick, so stopping at the first sight of Mounting leaves two Mods
	// whose files the first instance has yet to read.
	ASSERT_TRUE(FTestPump::PumpUntil([First] { return Readiness(*First) == EQuorvelReadiness::Mounting; }, 20, 0.05f)) << ToUtf8(First->GetLastError());
	ASSERT_EQ(Access::Mounted(*First).MountedModIds.Num(), 1) << "the first instance is between its loads";

	// Starts after the first instance has finished preparing, so it records the second one's
	// preparation and not the first writing of the caches.
	FScopedWriteRecorder Recorder;
	// Created without StartGame, so the world gate and the Ready counter stay with the first
	// instance.
	UGameInstance* SecondInstance = CreateGameInstance();
	UQuorvelSubsystem* Second = SecondInstance->GetSubsystem<UQuorvelSubsystem>();
	ASSERT_NE(Second, First);
	ASSERT_TRUE(FTestPump::PumpUntil([First, Second] { return First->IsReady() && Second->IsReady(); }, 40, 0.05f))
		<< ToUtf8(First->GetLastError()) << " / " << ToUtf8(Second->GetLastError());

	for (UQuorvelSubsystem* Subsystem : {First, Second})
	{
		EXPECT_EQ(ToUtf8(Subsystem->GetStartupProgress().Message), ToUtf8(Messages::Ready));
		for (const FQuorvelFixtureMod& Mod : Mods)
		{
			const FQuorvelModRecord& Loaded = Record(*Subsystem, Mod);
			EXPECT_EQ(Loaded.Info.State, EQuorvelState::Mounted) << Mod.Name << ": " << ToUtf8(Loaded.Info.Error);
		}
	}
	for (const std::string& Written : Recorder.Written(FPaths::ProjectSavedDir()))
	{
		// Tests for the ending "runtime.zip", which has 11 characters. The length is checked first
		// because the subtraction would wrap around for a shorter path.
		EXPECT_FALSE(Written.size() >= 11 && Written.compare(Written.size() - 11, 11, "runtime.zip") == 0) << Written;
	}
}

TEST_F(QuorvelStartupDriver, TranslationsOfSignedModsLoadFollowTheOrderAndLeave)
{
	using namespace QuorvelLocalizationFixture;
	// The game runs in fr-FR while the Mods bring fr alone, so their texts have to be found
	// through the parent culture.
	FScopedTextLocalization Text(TEXT("fr-FR"));
	FQuorvelFixtureMod WordsA(0x301, "Words A");
	WordsA.bTranslationOnly = true;
	WordsA.DefaultCulture = "fr";
	// The greeting is translated by all three Mods and shows which one wins. The menu title
	// belongs to this Mod alone and has to show whatever the order.
	WordsA.Translate("fr", CatalogText("fr", {{GameNamespace, GreetingKey, GreetingSource, TEXT("Bonjour")},
								  {ToFString(WordsA.TextNamespace("Menu")), TEXT("Title"), TEXT("Welcome"), TEXT("Bienvenue")}}));
	FQuorvelFixtureMod ContentB(0x302, "Content B");
	ContentB.Translate("fr", CatalogText("fr", {{GameNamespace, GreetingKey, GreetingSource, TEXT("Salut")}}));
	FQuorvelFixtureMod ContentC(0x303, "Content C");
	ContentC.Translate("fr", CatalogText("fr", {{GameNamespace, GreetingKey, GreetingSource, TEXT("Coucou")}}));
	AddPrepared({WordsA, ContentB, ContentC});
	// C's verified catalog changes after preparation; the pass checks it against its signed digest again.
	const FString Tampered = Access::Startup(*Subsystem).Preparation->Results[ToFString(ContentC.Id())].VerifiedCache.Dir / TEXT("Translations/fr.json");
	// Still a well-formed catalog for the same key, so nothing but the digest tells it from the
	// signed one.
	const std::string Changed = CatalogText("fr", {{GameNamespace, GreetingKey, GreetingSource, TEXT("Pirate")}});
	WriteBytes(Tampered, std::vector<uint8>(Changed.begin(), Changed.end()));
	const int32 RefreshesBefore = Text.Refreshes();

	while (Driver().Tick(0.05f))
	{
	}
	ASSERT_EQ(Access::Startup(*Subsystem).Progress.State, EQuorvelReadiness::Ready);
	EXPECT_EQ(Record(WordsA).Info.State, EQuorvelState::Mounted) << ToUtf8(Record(WordsA).Info.Error);
	EXPECT_EQ(Record(ContentB).Info.State, EQuorvelState::Mounted) << ToUtf8(Record(ContentB).Info.Error);
	EXPECT_EQ(Record(ContentC).Info.State, EQuorvelState::Failed);
	EXPECT_EQ(ToUtf8(Record(ContentC).Info.Error), "QV2503: translation bytes differ from the signed payload SHA");
	// No player's order is set at this point, and the first Mod's text wins over "Salut". "Pirate"
	// would mean that the changed catalog had been let in.
	EXPECT_EQ(Text.ShowGreeting(), TEXT("Bonjour"));
	EXPECT_EQ(Text.Show(ToFString(WordsA.TextNamespace("Menu")), TEXT("Title"), TEXT("Welcome")), TEXT("Bienvenue"));
	EXPECT_EQ(Text.Refreshes() - RefreshesBefore, 1) << "the whole load refreshes the game's text once";
	EXPECT_TRUE(FScopedTextLocalization::HasLayer(Subsystem, ToFString(WordsA.Id())));
	EXPECT_TRUE(FScopedTextLocalization::HasLayer(Subsystem, ToFString(ContentB.Id())));
	EXPECT_FALSE(FScopedTextLocalization::HasLayer(Subsystem, ToFString(ContentC.Id())));

	// A new saved order re-stacks the translations at once, as the order change applies them.
	const TArray<FString> NewOrder = {ToFString(ContentB.Id()), ToFString(WordsA.Id()), ToFString(ContentC.Id())};
	Access::Registry(*Subsystem).UserOrder = NewOrder;
	FString LastError;
	EXPECT_TRUE(Collaborators->ContentPatches.ApplyLocalizationPatches(FQuorvelPatchPassRun{Subsystem->GetContract(), NewOrder, EQuorvelPatchMode::Apply}, LastError));
	// Content B now stands first, so the greeting goes from "Bonjour" to "Salut". Content C is in
	// the new order too, but it failed and must add nothing.
	EXPECT_EQ(Text.ShowGreeting(), TEXT("Salut"));

	// Has to remove this subsystem's layers. With none left, both texts fall back to their
	// sources, "Hello" and "Welcome".
	Subsystem->Deinitialize();
	EXPECT_EQ(Text.ShowGreeting(), TEXT("Hello"));
	EXPECT_EQ(Text.Show(ToFString(WordsA.TextNamespace("Menu")), TEXT("Title"), TEXT("Welcome")), TEXT("Welcome"));
}
