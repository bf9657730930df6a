/*
 * Runs the data-patch pass over a small registry of fixture Mods and checks which Mods get
 * written, which are refused, and what a roll-back leaves behind. A setup object joins a test
 * table, a registry, the mounted public types and the patch store. A test adds Mods, which fixes
 * their load order, may alter their records, and then runs the pass in Validate or Apply mode. The
 * results are read back from the table rows, the Mod records and the list of public types. Since
 * the patches are keyed by the subsystem, the setup removes that owner at the end, so that nothing
 * routed carries over into the next test.
 */
#include "QuorvelSubsystem.h"

#include "QuorvelDataTableFixture.h"
#include "QuorvelDataTablePatches.h"
#include "QuorvelFunctionPatchFixture.h"
#include "Patches/QuorvelContentPatchOwner.h"
#include "QuorvelTableTestTypes.h"
#include "QuorvelTestSupport.h"
#include "Patches/QuorvelDataTablePatchTexts.h"

#include "Engine/DataTable.h"
#include "Logging/LogCapture.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <functional>

namespace Messages = QuorvelDataTablePatchMessages;

namespace
{
	// Content patches of the test's, keyed by a bare subsystem, over a registry with one Mounted
	// record per Mod, each declaring its patches, checked against the fixture's Contract; the Mods
	// load in the given order.
	struct FDataPassSetup
	{
		FQuorvelDataTableFixture F;
		UQuorvelSubsystem* Subsystem = nullptr;
		FQuorvelModRegistry Registry;
		FQuorvelMountedMods Mounted;
		// Built with references to the subsystem, the registry and the mounted Mods, so it must
		// stay declared after them: members are destroyed in reverse order, and the references
		// then outlive their user.
		TUniquePtr<FQuorvelContentPatches> Patches;
		TArray<FString> Order;
		// The text of the last Mod the pass refused.
		FString LastError;

		FDataPassSetup()
		{
			Subsystem = NewObject<UQuorvelSubsystem>();
			Subsystem->AddToRoot();
			Patches = MakeUnique<FQuorvelContentPatches>(*Subsystem, Registry, Mounted);
		}
		~FDataPassSetup()
		{
			// Runs in the destructor body, while the table is still there to be written back and
			// the subsystem is still rooted.
			QuorvelDataTablePatches::RemoveOwner(Subsystem);
			Subsystem->RemoveFromRoot();
		}

		// The GUID number must be the one the patches were made with, since the pass refuses a Mod
		// whose manifest GUID does not own its patches. The manifest entries are copied from the
		// patches themselves, so an unaltered Mod agrees with its manifest.
		FQuorvelModRecord& AddMod(const TCHAR* Id, uint32 GuidNumber, TArray<UQuorvelDataTablePatch*> Patches)
		{
			FQuorvelModRecord& Record = AddMountedFixtureMod(Registry, Mounted, Id, GuidNumber, Order);
			for (const UQuorvelDataTablePatch* Patch : Patches)
			{
				FQuorvelDataPatchReference& Reference = Record.Manifest.DataPatches.AddDefaulted_GetRef();
				Reference.AssetPath = Patch->GetPathName();
				Reference.TargetTablePath = Patch->TargetTable.ToString();
			}
			return Record;
		}

		bool Run(EQuorvelPatchMode Mode)
		{
			FScopedLogCapture Quiet;
			return Patches->ApplyDataPatches(FQuorvelPatchPassRun{F.Contract, Order, Mode}, LastError);
		}
		const FQuorvelInfo& Info(const TCHAR* Id) { return Registry.Records[Id].Info; }
		// A missing row gives -1, which no patch here writes and which differs from the default
		// count of 7, so an absent row cannot pass for an untouched one.
		int32 Count(const TCHAR* Row = TEXT("Sword")) const
		{
			const FQuorvelTestRow* Found = F.Table->FindRow<FQuorvelTestRow>(Row, TEXT("test"), false);
			return Found != nullptr ? Found->Count : -1;
		}
		bool HasTypesOf(const TCHAR* Id)
		{
			return Mounted.PublicTypes.ContainsByPredicate([Id](const FQuorvelTypeInfo& T) { return T.SourceModId == Id; });
		}
		UQuorvelDataTablePatch* Cell(uint32 GuidNumber, const TCHAR* Row, int32 Value, const TCHAR* Name = TEXT("DP_Items"))
		{
			return F.MakePatch(GuidNumber, {QuorvelCell(Row, TEXT("Count"), TEXT("int32"), FString::FromInt(Value))}, Name);
		}
	};
}

// Four Mods want the same cell. Only the first two are eligible, so 33 and 44 must appear nowhere,
// and 11 must beat 22 because mod.a loads first.
TEST(QuorvelDataTablePatchPass, ValidationChangesNothingAndTheApplyingRunWritesInLoadOrder)
{
	FDataPassSetup S;
	S.AddMod(TEXT("mod.a"), 1, {S.Cell(1, TEXT("Sword"), 11)});
	S.AddMod(TEXT("mod.b"), 2, {S.Cell(2, TEXT("Sword"), 22)});
	FQuorvelModRecord& Validated = S.AddMod(TEXT("mod.validated"), 3, {S.Cell(3, TEXT("Sword"), 33)});
	// Changed on the record after the Mod was added, since the fixture registers it as Mounted.
	// The pass must judge the Mod by this state and not by its presence in the load order.
	Validated.Info.State = EQuorvelState::Validated;
	FQuorvelModRecord& Off = S.AddMod(TEXT("mod.off"), 4, {S.Cell(4, TEXT("Sword"), 44)});
	Off.Info.bEnabled = false;

	EXPECT_TRUE(S.Run(EQuorvelPatchMode::Validate));
	EXPECT_EQ(S.Count(), 7) << "validation writes nothing";
	// The change counter catches a write that is undone again, which the row value alone would not
	// show.
	EXPECT_EQ(*S.F.Changes, 0);

	EXPECT_TRUE(S.Run(EQuorvelPatchMode::Apply));
	// The first Mod in load order wins, so the later write of mod.b leaves 11 in place.
	EXPECT_EQ(S.Count(), 11);
	EXPECT_EQ(*S.F.Changes, 2) << "Mods that are only Validated or disabled are skipped";
	const TArray<FQuorvelConflictInfo> Conflicts = S.Patches->AllConflicts();
	// One conflict for the one contested cell. It names just the two applied Mods, so the skipped
	// ones have left no entry behind either.
	ASSERT_EQ(Conflicts.Num(), 1);
	EXPECT_EQ(Conflicts[0].ModIds, (TArray<FString>{TEXT("mod.a"), TEXT("mod.b")}));

	// The roll-back of a Mod takes its cells out.
	S.Patches->RollBack(TEXT("mod.a"));
	EXPECT_EQ(S.Count(), 22);
	// The Sword row was in the table beforehand, so taking the cell out restores it fully and no
	// restart is asked for.
	EXPECT_FALSE(S.Registry.Records[TEXT("mod.a")].Info.bRestartRequired);
}

TEST(QuorvelDataTablePatchPass, AFailingModLosesItsCellsAndTypesAndTheOthersStay)
{
	struct FCase
	{
		const char* Name;
		// Alters the set-up Mod before the pass runs. The first three cases touch only the
		// manifest, so that it disagrees with a patch that is valid in itself.
		std::function<void(FDataPassSetup&, FQuorvelModRecord&)> Break;
		// Empty where the expected text holds the table's path, which is known only once the case
		// has its fixture; the loop then builds the text.
		FString Error;
	};
	const FCase Cases[] = {
		{"another Mod's GUID", [](FDataPassSetup&, FQuorvelModRecord& R) { R.Manifest.Guid = QuorvelFixtureGuid(9); }, Messages::ManifestMismatch},
		{"another table than the manifest's", [](FDataPassSetup&, FQuorvelModRecord& R) { R.Manifest.DataPatches[0].TargetTablePath = TEXT("/Game/Other.Other"); },
			Messages::ManifestMismatch},
		{"patch that does not load", [](FDataPassSetup&, FQuorvelModRecord& R) { R.Manifest.DataPatches[0].AssetPath = TEXT("/QV_none/Missing.Missing"); },
			Messages::ManifestMismatch},
		{"second patch invalid",
			[](FDataPassSetup& S, FQuorvelModRecord& R) {
				// Made for the same GUID as the first patch but under its own asset name. Weight
				// of the Sword row is read-only, so this patch fails while the first one is valid.
				UQuorvelDataTablePatch* Second = S.F.MakePatch(1, {QuorvelCell(TEXT("Sword"), TEXT("Weight"), TEXT("float"), TEXT("2"))}, TEXT("DP_Second"));
				FQuorvelDataPatchReference& Reference = R.Manifest.DataPatches.AddDefaulted_GetRef();
				Reference.AssetPath = Second->GetPathName();
				Reference.TargetTablePath = Second->TargetTable.ToString();
			},
			FString()},
	};
	for (const FCase& Case : Cases)
	{
		FDataPassSetup S;
		FQuorvelModRecord& Broken = S.AddMod(TEXT("mod.broken"), 1, {S.Cell(1, TEXT("Sword"), 11)});
		S.AddMod(TEXT("mod.fine"), 2, {S.Cell(2, TEXT("Sword"), 22)});
		// A failed required dependency is no concern of this pass.
		Broken.Manifest.Dependencies.Add(TEXT("mod.absent"), TEXT("*"));
		S.AddMod(TEXT("mod.dependent"), 3, {S.Cell(3, TEXT("Shield"), 33)}).Manifest.Dependencies.Add(TEXT("mod.absent"), TEXT("*"));
		Case.Break(S, Broken);
		const FString Expected = Case.Error.IsEmpty() ? Messages::InvalidCell + S.F.Table->GetPathName() + TEXT(" :: Sword.Weight") : Case.Error;
		EXPECT_FALSE(S.Run(EQuorvelPatchMode::Apply)) << Case.Name;
		EXPECT_EQ(S.Info(TEXT("mod.broken")).State, EQuorvelState::Failed) << Case.Name;
		EXPECT_EQ(ToUtf8(S.Info(TEXT("mod.broken")).Error), ToUtf8(Expected)) << Case.Name;
		EXPECT_EQ(ToUtf8(S.LastError), ToUtf8(Expected)) << Case.Name;
		EXPECT_FALSE(S.HasTypesOf(TEXT("mod.broken"))) << Case.Name;
		EXPECT_TRUE(S.HasTypesOf(TEXT("mod.fine"))) << Case.Name;
		// The broken Mod loads first, so its 11 would win over 22 if any of its cells had stayed.
		// In the last case this shows that a valid first patch does not survive a refused second
		// one.
		EXPECT_EQ(S.Count(), 22) << Case.Name << ": only the other Mod is written";
		EXPECT_EQ(S.Count(TEXT("Shield")), 33) << Case.Name;
	}
}

// Bow is not in the table, so applying the patch creates the row. A roll-back resets its cell to
// the default 7 but keeps the row, and only the removal of the owner deletes it.
TEST(QuorvelDataTablePatchPass, RollingBackAModThatAddedARowAsksForARestart)
{
	FDataPassSetup S;
	S.AddMod(TEXT("mod.c"), 3, {S.Cell(3, TEXT("Bow"), 5)});
	ASSERT_TRUE(S.Run(EQuorvelPatchMode::Apply));
	ASSERT_EQ(S.Count(TEXT("Bow")), 5);

	S.Patches->RollBack(TEXT("mod.c"));
	EXPECT_TRUE(S.Registry.Records[TEXT("mod.c")].Info.bRestartRequired);
	EXPECT_EQ(S.Count(TEXT("Bow")), 7) << "the row stays, with its default values, until the subsystem ends";
	// The setup's destructor calls this again for the same subsystem, so a second removal must
	// find nothing left to do.
	QuorvelDataTablePatches::RemoveOwner(S.Subsystem);
	EXPECT_EQ(S.F.Table->FindRowUnchecked(TEXT("Bow")), nullptr);
}
