/*
 * Runs the socket, slot, function and data passes over bare Mod records to pin down which Mods
 * each pass handles, how it refuses one and what a rollback leaves behind. One table describes the
 * passes: how to declare a patch that cannot be used, the text this gives and the rules of the
 * walk. The first three tests go through that table, so a new pass needs a row there and a branch
 * in Run. FPatchesUnderTest holds the records, the mounted list and the content patches that work
 * on them, and the tests read the outcome from those same objects.
 */
#include "QuorvelSubsystem.h"

#include "Patches/QuorvelContentPatchOwner.h"
#include "QuorvelContract.h"
#include "QuorvelTestSupport.h"

#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <functional>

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
		// Adds a blank reference to the manifest. It names no asset, so a pass that handles the
		// Mod has to refuse it.
		std::function<void(FQuorvelManifest&)> Declare;
		// The complete text, compared both with the record's error and with LastError.
		const char* Refusal;
		// The pass walks the mounted Mods (socket and slot passes) rather than the given load order.
		bool bWalksMounted;
		// The pass handles only Mounted or Active Mods; the others take any Mod that has not failed.
		bool bMountedOrActiveOnly;
		// The pass leaves a Mod marked as a workspace Mod alone, even if it declares a patch.
		bool bSkipsWorkspace;
	};

	// The three flags at the end of a row follow the order of the fields. The data row, false,
	// true, false, walks the given load order, takes just Mounted or Active Mods and does not skip
	// workspace Mods.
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

	using FModSetup = TPair<FString, std::function<void(FQuorvelModRecord&)>>;

	// Content patches of the test's over a registry and mounted Mods of its own, with a Contract and
	// keyed by a bare subsystem: the given Mods are mounted in order, each set up by its callback,
	// and each publishes one type.
	struct FPatchesUnderTest
	{
		// Runs after the members are initialized, so Patches already exists and sees the Mods
		// through the Registry and Mounted it was given.
		explicit FPatchesUnderTest(const TArray<FModSetup>& Mods)
		{
			for (const FModSetup& Mod : Mods)
			{
				FQuorvelModRecord& Record = Registry.Records.Add(Mod.Key);
				Record.Manifest.Id = Mod.Key;
				Record.Info.Id = Mod.Key;
				Record.Info.State = EQuorvelState::Mounted;
				// Called after the defaults are set, so a callback can replace the Mounted state,
				// as the rollback test does with Failed.
				Mod.Value(Record);
				Mounted.MountedModIds.Add(Mod.Key);
				FQuorvelTypeInfo Type;
				// Ties the type to its Mod, so a test can see whether a refusal takes the type out
				// of the catalog.
				Type.SourceModId = Mod.Key;
				Mounted.PublicTypes.Add(Type);
			}
		}
		// Patches is bound to this object's own Registry and Mounted; in a copy it would go on
		// working on those of the original.
		FPatchesUnderTest(const FPatchesUnderTest&) = delete;
		FPatchesUnderTest& operator=(const FPatchesUnderTest&) = delete;

		// Runs one pass; LastError takes the text of each Mod that fails.
		bool Run(EPass Pass, const TArray<FString>& LoadOrder, EQuorvelPatchMode Mode, FString& LastError)
		{
			// Each pass gets the load order, but the socket and slot passes walk the mounted Mods
			// instead.
			const FQuorvelPatchPassRun PassRun{Contract, LoadOrder, Mode};
			switch (Pass)
			{
			case EPass::Socket:
				return Patches.ApplySocketPatches(PassRun, LastError);
			case EPass::Slot:
				return Patches.ApplySkeletonSlotPatches(PassRun, LastError);
			case EPass::Function:
				return Patches.ApplyFunctionPatches(PassRun, LastError);
			case EPass::Data:
				return Patches.ApplyDataPatches(PassRun, LastError);
			}
			// Reached just for a value outside the enum, since each named pass returns above.
			return false;
		}

		UQuorvelSubsystem* Owner = NewObject<UQuorvelSubsystem>();
		UQuorvelContract* Contract = NewObject<UQuorvelContract>();
		FQuorvelModRegistry Registry;
		FQuorvelMountedMods Mounted;
		// Stays below the members it is built from, because they are initialized in declaration
		// order.
		FQuorvelContentPatches Patches{*Owner, Registry, Mounted};
	};
}

TEST(QuorvelPatchPasses, ModsDeclaringNothingPassUnchanged)
{
	for (const FPassCase& Case : PassCases)
	{
		for (const EQuorvelPatchMode Mode : {EQuorvelPatchMode::Validate, EQuorvelPatchMode::Apply})
		{
			// One Mod is Mounted and one Active, so the pass has to keep both states and not set
			// them to a common one.
			FPatchesUnderTest T({{TEXT("mod.a"), [](FQuorvelModRecord&) {}},
				{TEXT("mod.b"), [](FQuorvelModRecord& R) { R.Info.State = EQuorvelState::Active; }}});
			// The text from before has to survive: a pass writes LastError when a Mod fails and
			// does not clear it at the start.
			FString LastError = TEXT("earlier");

			EXPECT_TRUE(T.Run(Case.Pass, T.Mounted.MountedModIds, Mode, LastError)) << Case.Name;

			EXPECT_EQ(T.Registry.Records[TEXT("mod.a")].Info.State, EQuorvelState::Mounted) << Case.Name;
			EXPECT_EQ(T.Registry.Records[TEXT("mod.b")].Info.State, EQuorvelState::Active) << Case.Name;
			EXPECT_EQ(ToUtf8(T.Registry.Records[TEXT("mod.a")].Info.Error), "") << Case.Name;
			EXPECT_EQ(ToUtf8(LastError), "earlier") << Case.Name;
			EXPECT_EQ(T.Mounted.PublicTypes.Num(), 2) << Case.Name;
			EXPECT_EQ(T.Patches.Named.AppliedNameMaps.Num(), 0) << Case.Name;
			EXPECT_EQ(T.Patches.Named.SlotPatchMods.Num(), 0) << Case.Name;
		}
	}
}

TEST(QuorvelPatchPasses, AModDeclaringAnUnusablePatchFailsAloneWithItsText)
{
	for (const FPassCase& Case : PassCases)
	{
		// The patching Mod stands between two plain ones, so the test shows that a failure neither
		// reaches back nor stops the walk.
		FPatchesUnderTest T({{TEXT("mod.plain"), [](FQuorvelModRecord&) {}},
			{TEXT("mod.patching"), [&Case](FQuorvelModRecord& R) { Case.Declare(R.Manifest); }},
			{TEXT("mod.after"), [](FQuorvelModRecord&) {}}});

		FString LastError;
		// One refused Mod makes the whole result false, although the others pass.
		EXPECT_FALSE(T.Run(Case.Pass, T.Mounted.MountedModIds, EQuorvelPatchMode::Validate, LastError)) << Case.Name;

		const FQuorvelInfo& Failed = T.Registry.Records[TEXT("mod.patching")].Info;
		EXPECT_EQ(Failed.State, EQuorvelState::Failed) << Case.Name;
		EXPECT_EQ(ToUtf8(Failed.Error), Case.Refusal) << Case.Name;
		EXPECT_EQ(ToUtf8(LastError), Case.Refusal) << Case.Name;
		EXPECT_EQ(T.Registry.Records[TEXT("mod.plain")].Info.State, EQuorvelState::Mounted) << Case.Name;
		EXPECT_EQ(T.Registry.Records[TEXT("mod.after")].Info.State, EQuorvelState::Mounted) << Case.Name;
		// A refused Mod's catalog types go with it.
		EXPECT_FALSE(T.Mounted.PublicTypes.ContainsByPredicate([](const FQuorvelTypeInfo& T) { return T.SourceModId == TEXT("mod.patching"); }))
			<< Case.Name;

		// The applying run after a refused validation leaves the Failed Mod alone.
		LastError = TEXT("kept");
		// The Failed Mod is skipped and not refused again, so the run succeeds and LastError stays
		// as it was.
		EXPECT_TRUE(T.Run(Case.Pass, T.Mounted.MountedModIds, EQuorvelPatchMode::Apply, LastError)) << Case.Name;
		EXPECT_EQ(ToUtf8(LastError), "kept") << Case.Name;
	}
}

TEST(QuorvelPatchPasses, EachPassWalksOnlyItsMods)
{
	struct FWalkCase
	{
		const char* Name;
		// Gets the record, the mounted list and the load order, so that each case can take the Mod
		// out of just one of them.
		std::function<void(FQuorvelModRecord&, TArray<FString>& MountedIds, TArray<FString>& LoadOrder)> Setup;
		// Whether the pass handles the Mod, by the pass's walk rules.
		std::function<bool(const FPassCase&)> bHandled;
	};
	// With an empty load order, for example, the socket and slot passes still refuse the Mod,
	// since they walk the mounted list. The function and data passes never reach it. Emptying the
	// mounted list turns this around.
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
			FPatchesUnderTest T({{TEXT("mod.patching"), [&Case](FQuorvelModRecord& R) { Case.Declare(R.Manifest); }}});
			// A copy, so that a case can empty the load order and leave the mounted list as it is,
			// or the reverse.
			TArray<FString> LoadOrder = T.Mounted.MountedModIds;
			FQuorvelModRecord& Record = T.Registry.Records[TEXT("mod.patching")];
			Walk.Setup(Record, T.Mounted.MountedModIds, LoadOrder);
			// Read after Setup, because one case changes the state itself to Validated.
			const EQuorvelState Before = Record.Info.State;
			const bool bHandled = Walk.bHandled(Case);

			FString LastError;
			// The declared patch cannot be used, so failing is the sign that the pass handled the
			// Mod, and success means that it was passed over.
			EXPECT_EQ(T.Run(Case.Pass, LoadOrder, EQuorvelPatchMode::Validate, LastError), !bHandled) << Case.Name << ", " << Walk.Name;
			EXPECT_EQ(Record.Info.State, bHandled ? EQuorvelState::Failed : Before) << Case.Name << ", " << Walk.Name;
		}
	}
}

TEST(QuorvelPatchPasses, RollbackKeepsStateAndMarksRestartOnlyForNamedAdditionsLeft)
{
	struct FCase
	{
		const char* Name;
		// Writes straight into the record of applied additions, as if a pass had run, so no assets
		// are needed.
		std::function<void(FQuorvelContentPatches&)> Record;
		bool bRestartRequired;
	};
	// Unnamed slots added to a skeleton stay there until the process ends, so they call for a
	// restart. A name map can be taken back at once, and another Mod's additions do not count.
	const FCase Cases[] = {
		{"nothing contributed", [](FQuorvelContentPatches&) {}, false},
		{"unnamed slot additions of an old format", [](FQuorvelContentPatches& P) { P.Named.SlotPatchMods.Add(TEXT("mod.failed")); }, true},
		// Nothing uses the Mod's names, so they go with it.
		{"name map registered", [](FQuorvelContentPatches& P) { P.Named.AppliedNameMaps.Add(TEXT("mod.failed"), NewObject<UQuorvelNameMap>()); },
			false},
		{"another Mod's slot additions", [](FQuorvelContentPatches& P) { P.Named.SlotPatchMods.Add(TEXT("mod.other")); }, false},
	};
	for (const FCase& Case : Cases)
	{
		// The Mod has already failed when it is rolled back; the rollback has to keep that state
		// and its text.
		FPatchesUnderTest T({{TEXT("mod.failed"),
			[](FQuorvelModRecord& R)
			{
				R.Info.State = EQuorvelState::Failed;
				R.Info.Error = TEXT("QV1622: failed");
			}}});
		Case.Record(T.Patches);

		T.Patches.RollBack(TEXT("mod.failed"));
		// An unknown id must neither fail nor create a record, which the count of one record below
		// confirms.
		T.Patches.RollBack(TEXT("mod.unknown"));

		const FQuorvelModRecord& Record = T.Registry.Records[TEXT("mod.failed")];
		EXPECT_EQ(Record.Info.bRestartRequired, Case.bRestartRequired) << Case.Name;
		EXPECT_EQ(Record.Info.State, EQuorvelState::Failed) << Case.Name;
		EXPECT_EQ(ToUtf8(Record.Info.Error), "QV1622: failed") << Case.Name;
		// The rollback leaves the mounted list and the public types as they are.
		EXPECT_EQ(T.Mounted.MountedModIds.Num(), 1) << Case.Name;
		EXPECT_EQ(T.Mounted.PublicTypes.Num(), 1) << Case.Name;
		EXPECT_EQ(T.Registry.Records.Num(), 1) << Case.Name;
		EXPECT_EQ(T.Patches.Named.AppliedNameMaps.Contains(TEXT("mod.failed")), false) << Case.Name;
	}
}
