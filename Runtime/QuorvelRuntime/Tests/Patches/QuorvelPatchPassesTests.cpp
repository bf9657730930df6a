#include "QuorvelSubsystem.h"

#include "Patches/QuorvelContentPatchOwner.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelTestSupport.h"

#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <functional>

using FAccess = FQuorvelSubsystemTestAccess;

namespace
{
	enum class EPass
	{
		Socket,
		Slot,
		Function,
		Data,
	};

	struct FPassCase
	{
		const char* Name;
		EPass Pass;
		std::function<void(FQuorvelManifest&)> Declare;
		const char* Refusal;
		// The pass walks the mounted Mods (socket and slot passes) rather than the given load order.
		bool bWalksMounted;
		// The pass handles only Mounted or Active Mods; the others take any Mod that has not failed.
		bool bMountedOrActiveOnly;
		bool bSkipsWorkspace;
	};

	const FPassCase PassCases[] = {
		{"socket", EPass::Socket, [](FQuorvelManifest& M) { M.SocketPatches.AddDefaulted(); },
			"QV1623: invalid or unauthorized Socket patch", true, false, true},
		{"slot", EPass::Slot, [](FQuorvelManifest& M) { M.SlotPatches.AddDefaulted(); },
			"QV1610: invalid or unauthorized skeleton Slot patch", true, false, true},
		// A function or table patch that does not load is refused as not matching its manifest record.
		{"function", EPass::Function, [](FQuorvelManifest& M) { M.FunctionPatches.AddDefaulted(); },
			"QV1640: function patch identity or target differs from the manifest", false, false, false},
		{"data", EPass::Data, [](FQuorvelManifest& M) { M.DataPatches.AddDefaulted(); },
			"QV1904: Data Table payload identity differs from manifest", false, true, false},
	};

	// Runs one pass of the subsystem's content patches; LastError takes the text of each Mod that fails.
	bool RunPass(UQuorvelSubsystem& Subsystem, EPass Pass, const TArray<FString>& LoadOrder, EQuorvelPatchMode Mode, FString& LastError)
	{
		FQuorvelContentPatches& Patches = FAccess::ContentPatches(Subsystem);
		const FQuorvelPatchPassRun Run{Subsystem.GetContract(), LoadOrder, Mode};
		switch (Pass)
		{
		case EPass::Socket:
			return Patches.ApplySocketPatches(Run, LastError);
		case EPass::Slot:
			return Patches.ApplySkeletonSlotPatches(Run, LastError);
		case EPass::Function:
			return Patches.ApplyFunctionPatches(Run, LastError);
		case EPass::Data:
			return Patches.ApplyDataPatches(Run, LastError);
		}
		return false;
	}

	// A bare subsystem with the given Mods mounted in order; each Mod is set up by its callback.
	UQuorvelSubsystem* NewSubsystem(const TArray<TPair<FString, std::function<void(FQuorvelModRecord&)>>>& Mods)
	{
		UQuorvelSubsystem* Subsystem = NewObject<UQuorvelSubsystem>();
		FAccess::Status(*Subsystem).Contract = NewObject<UQuorvelContract>();
		for (const TPair<FString, std::function<void(FQuorvelModRecord&)>>& Mod : Mods)
		{
			FQuorvelModRecord& Record = FAccess::Registry(*Subsystem).Records.Add(Mod.Key);
			Record.Manifest.Id = Mod.Key;
			Record.Info.Id = Mod.Key;
			Record.Info.State = EQuorvelState::Mounted;
			Mod.Value(Record);
			FAccess::Mounted(*Subsystem).MountedModIds.Add(Mod.Key);
			FQuorvelTypeInfo Type;
			Type.SourceModId = Mod.Key;
			FAccess::Mounted(*Subsystem).PublicTypes.Add(Type);
		}
		return Subsystem;
	}
}

TEST(QuorvelPatchPasses, ModsDeclaringNothingPassUnchanged)
{
	for (const FPassCase& Case : PassCases)
	{
		for (const EQuorvelPatchMode Mode : {EQuorvelPatchMode::Validate, EQuorvelPatchMode::Apply})
		{
			UQuorvelSubsystem* Subsystem = NewSubsystem({{TEXT("mod.a"), [](FQuorvelModRecord&) {}},
				{TEXT("mod.b"), [](FQuorvelModRecord& R) { R.Info.State = EQuorvelState::Active; }}});
			FString LastError = TEXT("earlier");

			EXPECT_TRUE(RunPass(*Subsystem, Case.Pass, FAccess::Mounted(*Subsystem).MountedModIds, Mode, LastError)) << Case.Name;

			EXPECT_EQ(FAccess::Registry(*Subsystem).Records[TEXT("mod.a")].Info.State, EQuorvelState::Mounted) << Case.Name;
			EXPECT_EQ(FAccess::Registry(*Subsystem).Records[TEXT("mod.b")].Info.State, EQuorvelState::Active) << Case.Name;
			EXPECT_EQ(ToUtf8(FAccess::Registry(*Subsystem).Records[TEXT("mod.a")].Info.Error), "") << Case.Name;
			EXPECT_EQ(ToUtf8(LastError), "earlier") << Case.Name;
			EXPECT_EQ(Subsystem->GetPublicTypes().Num(), 2) << Case.Name;
			EXPECT_EQ(FAccess::ContentPatches(*Subsystem).Named.AppliedNameMaps.Num(), 0) << Case.Name;
			EXPECT_EQ(FAccess::ContentPatches(*Subsystem).Named.SlotPatchMods.Num(), 0) << Case.Name;
		}
	}
}

TEST(QuorvelPatchPasses, AModDeclaringAnUnusablePatchFailsAloneWithItsText)
{
	for (const FPassCase& Case : PassCases)
	{
		UQuorvelSubsystem* Subsystem = NewSubsystem({{TEXT("mod.plain"), [](FQuorvelModRecord&) {}},
			{TEXT("mod.patching"), [&Case](FQuorvelModRecord& R) { Case.Declare(R.Manifest); }},
			{TEXT("mod.after"), [](FQuorvelModRecord&) {}}});

		FString LastError;
		EXPECT_FALSE(RunPass(*Subsystem, Case.Pass, FAccess::Mounted(*Subsystem).MountedModIds, EQuorvelPatchMode::Validate, LastError)) << Case.Name;

		const FQuorvelInfo& Failed = FAccess::Registry(*Subsystem).Records[TEXT("mod.patching")].Info;
		EXPECT_EQ(Failed.State, EQuorvelState::Failed) << Case.Name;
		EXPECT_EQ(ToUtf8(Failed.Error), Case.Refusal) << Case.Name;
		EXPECT_EQ(ToUtf8(LastError), Case.Refusal) << Case.Name;
		EXPECT_EQ(FAccess::Registry(*Subsystem).Records[TEXT("mod.plain")].Info.State, EQuorvelState::Mounted) << Case.Name;
		EXPECT_EQ(FAccess::Registry(*Subsystem).Records[TEXT("mod.after")].Info.State, EQuorvelState::Mounted) << Case.Name;
		// A refused Mod's catalog types go with it.
		EXPECT_FALSE(Subsystem->GetPublicTypes().ContainsByPredicate([](const FQuorvelTypeInfo& T) { return T.SourceModId == TEXT("mod.patching"); }))
			<< Case.Name;

		// The applying run after a refused validation leaves the Failed Mod alone.
		LastError = TEXT("kept");
		EXPECT_TRUE(RunPass(*Subsystem, Case.Pass, FAccess::Mounted(*Subsystem).MountedModIds, EQuorvelPatchMode::Apply, LastError)) << Case.Name;
		EXPECT_EQ(ToUtf8(LastError), "kept") << Case.Name;
	}
}

TEST(QuorvelPatchPasses, EachPassWalksOnlyItsMods)
{
	struct FWalkCase
	{
		const char* Name;
		std::function<void(FQuorvelModRecord&, TArray<FString>& MountedIds, TArray<FString>& LoadOrder)> Setup;
		// Whether the pass handles the Mod, by the pass's walk rules.
		std::function<bool(const FPassCase&)> bHandled;
	};
	const FWalkCase WalkCases[] = {
		{"disabled", [](FQuorvelModRecord& R, TArray<FString>&, TArray<FString>&) { R.Info.bEnabled = false; }, [](const FPassCase&) { return false; }},
		{"workspace Mod", [](FQuorvelModRecord& R, TArray<FString>&, TArray<FString>&) { R.bWorkspaceMod = true; },
			[](const FPassCase& P) { return !P.bSkipsWorkspace; }},
		{"validated, not mounted", [](FQuorvelModRecord& R, TArray<FString>&, TArray<FString>&) { R.Info.State = EQuorvelState::Validated; },
			[](const FPassCase& P) { return !P.bMountedOrActiveOnly; }},
		{"not in the load order", [](FQuorvelModRecord&, TArray<FString>&, TArray<FString>& Order) { Order.Empty(); },
			[](const FPassCase& P) { return P.bWalksMounted; }},
		{"not mounted", [](FQuorvelModRecord&, TArray<FString>& Mounted, TArray<FString>&) { Mounted.Empty(); },
			[](const FPassCase& P) { return !P.bWalksMounted; }},
	};
	for (const FPassCase& Case : PassCases)
	{
		for (const FWalkCase& Walk : WalkCases)
		{
			UQuorvelSubsystem* Subsystem = NewSubsystem({{TEXT("mod.patching"), [&Case](FQuorvelModRecord& R) { Case.Declare(R.Manifest); }}});
			TArray<FString> LoadOrder = FAccess::Mounted(*Subsystem).MountedModIds;
			FQuorvelModRecord& Record = FAccess::Registry(*Subsystem).Records[TEXT("mod.patching")];
			Walk.Setup(Record, FAccess::Mounted(*Subsystem).MountedModIds, LoadOrder);
			const EQuorvelState Before = Record.Info.State;
			const bool bHandled = Walk.bHandled(Case);

			FString LastError;
			EXPECT_EQ(RunPass(*Subsystem, Case.Pass, LoadOrder, EQuorvelPatchMode::Validate, LastError), !bHandled) << Case.Name << ", " << Walk.Name;
			EXPECT_EQ(Record.Info.State, bHandled ? EQuorvelState::Failed : Before) << Case.Name << ", " << Walk.Name;
		}
	}
}

TEST(QuorvelPatchPasses, RollbackKeepsStateAndMarksRestartOnlyForNamedAdditionsLeft)
{
	struct FCase
	{
		const char* Name;
		std::function<void(UQuorvelSubsystem&)> Record;
		bool bRestartRequired;
	};
	const FCase Cases[] = {
		{"nothing contributed", [](UQuorvelSubsystem&) {}, false},
		{"unnamed slot additions of an old format", [](UQuorvelSubsystem& S) { FAccess::ContentPatches(S).Named.SlotPatchMods.Add(TEXT("mod.failed")); }, true},
		// Nothing uses the Mod's names, so they go with it.
		{"name map registered", [](UQuorvelSubsystem& S) { FAccess::ContentPatches(S).Named.AppliedNameMaps.Add(TEXT("mod.failed"), NewObject<UQuorvelNameMap>()); },
			false},
		{"another Mod's slot additions", [](UQuorvelSubsystem& S) { FAccess::ContentPatches(S).Named.SlotPatchMods.Add(TEXT("mod.other")); }, false},
	};
	for (const FCase& Case : Cases)
	{
		UQuorvelSubsystem* Subsystem = NewSubsystem({{TEXT("mod.failed"),
			[](FQuorvelModRecord& R)
			{
				R.Info.State = EQuorvelState::Failed;
				R.Info.Error = TEXT("QV1622: failed");
			}}});
		Case.Record(*Subsystem);

		FAccess::ContentPatches(*Subsystem).RollBack(TEXT("mod.failed"));
		FAccess::ContentPatches(*Subsystem).RollBack(TEXT("mod.unknown"));

		const FQuorvelModRecord& Record = FAccess::Registry(*Subsystem).Records[TEXT("mod.failed")];
		EXPECT_EQ(Record.Info.bRestartRequired, Case.bRestartRequired) << Case.Name;
		EXPECT_EQ(Record.Info.State, EQuorvelState::Failed) << Case.Name;
		EXPECT_EQ(ToUtf8(Record.Info.Error), "QV1622: failed") << Case.Name;
		EXPECT_EQ(FAccess::Mounted(*Subsystem).MountedModIds.Num(), 1) << Case.Name;
		EXPECT_EQ(Subsystem->GetPublicTypes().Num(), 1) << Case.Name;
		EXPECT_EQ(FAccess::Registry(*Subsystem).Records.Num(), 1) << Case.Name;
		EXPECT_EQ(FAccess::ContentPatches(*Subsystem).Named.AppliedNameMaps.Contains(TEXT("mod.failed")), false) << Case.Name;
	}
}
