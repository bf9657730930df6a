/*
 * Runs the function patch pass over several Mods and checks which routes, states and errors it
 * leaves. FPassSetup holds a registry, a mounted list and a load order; AddMod fills them, and Run
 * hands them to ApplyFunctionPatches in validate or apply mode. The effect is read by calling the
 * host's Compute with 1: it returns 1 unpatched, 100 through the fixture's own patch and 200
 * through the one made by MakeModPatch(2, 200). Routes outlive the pass, so the setup's destructor
 * removes them.
 */
#include "QuorvelSubsystem.h"

#include "QuorvelFunctionPatch.h"
#include "QuorvelFunctionPatchFixture.h"
#include "QuorvelFunctionPatches.h"
#include "Patches/QuorvelContentPatchOwner.h"
#include "QuorvelTestSupport.h"
#include "Packages/QuorvelFunctionPatchTexts.h"

#include "Engine/BlueprintGeneratedClass.h"
#include "Logging/LogCapture.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

namespace Messages = QuorvelFunctionPatchMessages;

namespace
{
	// Content patches of the test's, keyed by a bare subsystem, over a registry with one Mounted
	// record per Mod, each declaring its patches, checked against the fixture's Contract; the Mods
	// load in the given order.
	struct FPassSetup
	{
		FQuorvelFunctionPatchFixture F;
		UQuorvelSubsystem* Subsystem = nullptr;
		FQuorvelModRegistry Registry;
		FQuorvelMountedMods Mounted;
		TUniquePtr<FQuorvelContentPatches> Patches;
		TArray<FString> Order;
		UObject* Object = nullptr;
		// The text of the last Mod the pass refused.
		FString LastError;

		// The subsystem and the host instance are held through raw pointers here, so both are
		// rooted against garbage collection until the destructor.
		FPassSetup()
		{
			Subsystem = NewObject<UQuorvelSubsystem>();
			Subsystem->AddToRoot();
			Patches = MakeUnique<FQuorvelContentPatches>(*Subsystem, Registry, Mounted);
			Object = NewObject<UObject>(GetTransientPackage(), F.Host);
			Object->AddToRoot();
		}
		~FPassSetup()
		{
			// Routes go first, while the subsystem that keys them is still rooted; left in place
			// they would outlast the setup.
			QuorvelFunctionPatches::RemoveOwner(Subsystem);
			Subsystem->RemoveFromRoot();
			Object->RemoveFromRoot();
		}

		FQuorvelModRecord& AddMod(const TCHAR* Id, uint32 GuidNumber, TArray<UQuorvelFunctionPatch*> Patches)
		{
			FQuorvelModRecord& Record = AddMountedFixtureMod(Registry, Mounted, Id, GuidNumber, Order);
			for (const UQuorvelFunctionPatch* Patch : Patches)
			{
				// The manifest entry repeats the patch's own path and target, because the pass
				// refuses a Mod whose manifest and patches disagree. Tests that need a mismatch
				// edit the returned record.
				FQuorvelFunctionPatchReference& Reference = Record.Manifest.FunctionPatches.AddDefaulted_GetRef();
				Reference.AssetPath = Patch->GetPathName();
				Reference.TargetClassPath = Patch->TargetClass.ToString();
			}
			return Record;
		}

		bool Run(EQuorvelPatchMode Mode)
		{
			FScopedLogCapture Quiet;
			// False means that a Mod was refused; the others are still processed, and LastError
			// holds the refusal.
			return Patches->ApplyFunctionPatches(FQuorvelPatchPassRun{F.Contract, Order, Mode}, LastError);
		}
		const FQuorvelInfo& Info(const TCHAR* Id) { return Registry.Records[Id].Info; }
		int32 Compute()
		{
			int32 Out = 0;
			return FQuorvelFunctionPatchFixture::CallCompute(Object, 1, Out);
		}
		bool HasTypesOf(const TCHAR* Id)
		{
			return Mounted.PublicTypes.ContainsByPredicate([Id](const FQuorvelTypeInfo& T) { return T.SourceModId == Id; });
		}
	};
}

TEST(QuorvelFunctionPatchPass, ValidationChangesNothingAndTheApplyingRunRoutesInLoadOrder)
{
	FPassSetup S;
	S.AddMod(TEXT("mod.a"), 1, {S.F.Patch});
	S.AddMod(TEXT("mod.b"), 2, {S.F.MakeModPatch(2, 200)});

	EXPECT_TRUE(S.Run(EQuorvelPatchMode::Validate));
	EXPECT_EQ(S.Compute(), 1) << "validation routes nothing";
	EXPECT_EQ(S.Patches->AllConflicts().Num(), 0);

	EXPECT_TRUE(S.Run(EQuorvelPatchMode::Apply));
	EXPECT_EQ(S.Compute(), 100) << "the first Mod of the load order wins";
	const TArray<FQuorvelConflictInfo> Conflicts = S.Patches->AllConflicts();
	ASSERT_EQ(Conflicts.Num(), 2);
	EXPECT_EQ(ToUtf8(Conflicts[0].WinningModId), "mod.a");

	// The roll-back of a Mod takes its routes out.
	S.Patches->RollBack(TEXT("mod.a"));
	// The route of mod.b was kept behind the winner, so taking mod.a out makes it the active one
	// without another pass.
	EXPECT_EQ(S.Compute(), 200);
}

TEST(QuorvelFunctionPatchPass, AFailingModFailsAloneWithItsFirstError)
{
	struct FCase
	{
		const char* Name;
		std::function<void(FPassSetup&, FQuorvelModRecord&)> Break;
		std::function<FString(FPassSetup&)> Error;
	};
	const FCase Cases[] = {
		{"missing required dependency", [](FPassSetup&, FQuorvelModRecord& R) { R.Manifest.Dependencies.Add(TEXT("mod.absent"), TEXT("*")); },
			[](FPassSetup&) { return FString(Messages::DependencyFailed); }},
		{"failed optional dependency",
			[](FPassSetup& S, FQuorvelModRecord& R) {
				// Marking the dependency optional does not excuse it here: the record exists and
				// is in state Failed.
				R.Manifest.Dependencies.Add(TEXT("mod.failed"), TEXT("*"));
				R.Manifest.OptionalDependencies.Add(TEXT("mod.failed"));
				FQuorvelModRecord& Failed = S.Registry.Records.Add(TEXT("mod.failed"));
				Failed.Info.State = EQuorvelState::Failed;
			},
			[](FPassSetup&) { return FString(Messages::DependencyFailed); }},
		{"target unlike the manifest", [](FPassSetup&, FQuorvelModRecord& R) { R.Manifest.FunctionPatches[0].TargetClassPath = TEXT("/Game/Other.Other_C"); },
			[](FPassSetup&) { return FString(Messages::ManifestMismatch); }},
		{"GUID unlike the manifest", [](FPassSetup&, FQuorvelModRecord& R) { R.Manifest.Guid = QuorvelFixtureGuid(9); },
			[](FPassSetup&) { return FString(Messages::ManifestMismatch); }},
		{"patch that does not load", [](FPassSetup&, FQuorvelModRecord& R) { R.Manifest.FunctionPatches[0].AssetPath = TEXT("/QV_none/Missing.Missing"); },
			[](FPassSetup&) { return FString(Messages::ManifestMismatch); }},
		{"unsigned stateful replacement",
			[](FPassSetup& S, FQuorvelModRecord&) {
				// The implementation is no event executor, which validation refuses with another
				// text, so the expected message also shows that the manifest check comes first.
				S.F.Patch->Functions[0].ExecutorClass = FSoftClassPath(S.F.Implementation);
				S.F.Patch->Functions[0].EventId = TEXT("event");
			},
			[](FPassSetup&) { return FString(TEXT("QV1128: stateful host events require manifest v11")); }},
		{"second patch invalid",
			[](FPassSetup& S, FQuorvelModRecord& R) {
				// The Mod's first patch stays valid; this copy lives in the same package and has
				// only its Compute signature spoiled. One bad patch is enough to refuse the whole
				// Mod.
				UQuorvelFunctionPatch* Second = DuplicateObject(S.F.Patch, S.F.Patch->GetOutermost(), TEXT("FP_Second"));
				Second->Functions[0].Signature = TEXT("Compute()");
				FQuorvelFunctionPatchReference& Reference = R.Manifest.FunctionPatches.AddDefaulted_GetRef();
				Reference.AssetPath = Second->GetPathName();
				Reference.TargetClassPath = Second->TargetClass.ToString();
			},
			[](FPassSetup& S) { return FString(Messages::SignatureOrPermission) + S.F.Host->GetPathName() + TEXT(" :: Compute"); }},
	};
	for (const FCase& Case : Cases)
	{
		FPassSetup S;
		// mod.broken loads first and would win with 100, so the result of 200 checked below proves
		// that its route to Compute is not in place.
		FQuorvelModRecord& Broken = S.AddMod(TEXT("mod.broken"), 1, {S.F.Patch});
		S.AddMod(TEXT("mod.fine"), 2, {S.F.MakeModPatch(2, 200)});
		Case.Break(S, Broken);
		EXPECT_FALSE(S.Run(EQuorvelPatchMode::Apply)) << Case.Name;
		// The text is built from the same setup as the run, because it may hold the host's path.
		const FString Expected = Case.Error(S);
		EXPECT_EQ(S.Info(TEXT("mod.broken")).State, EQuorvelState::Failed) << Case.Name;
		EXPECT_EQ(ToUtf8(S.Info(TEXT("mod.broken")).Error), ToUtf8(Expected)) << Case.Name;
		EXPECT_EQ(ToUtf8(S.LastError), ToUtf8(Expected)) << Case.Name;
		EXPECT_FALSE(S.HasTypesOf(TEXT("mod.broken"))) << Case.Name;
		EXPECT_TRUE(S.HasTypesOf(TEXT("mod.fine"))) << Case.Name;
		EXPECT_EQ(S.Info(TEXT("mod.fine")).State, EQuorvelState::Mounted) << Case.Name;
		EXPECT_EQ(S.Compute(), 200) << Case.Name << ": only the other Mod is routed";
	}
}

TEST(QuorvelFunctionPatchPass, AModWhoseLaterPatchFailsToApplyLosesItsEarlierOne)
{
	FPassSetup S;
	UQuorvelFunctionPatch* Second = DuplicateObject(S.F.Patch, S.F.Patch->GetOutermost(), TEXT("FP_Second"));
	FQuorvelModRecord& Record = S.AddMod(TEXT("mod.a"), 1, {S.F.Patch, Second});
	// The dry run must pass first, so that the later edit to the Greet signature is what makes the
	// applying run fail, after the first patch went in.
	ASSERT_TRUE(S.Run(EQuorvelPatchMode::Validate));
	// Valid when validated, broken by the time it is applied.
	Second->Functions[1].Signature = TEXT("Greet()");

	EXPECT_FALSE(S.Run(EQuorvelPatchMode::Apply));
	EXPECT_EQ(Record.Info.State, EQuorvelState::Failed);
	EXPECT_EQ(ToUtf8(Record.Info.Error), ToUtf8(FString(Messages::SignatureOrPermission) + S.F.Host->GetPathName() + TEXT(" :: Greet")));
	EXPECT_EQ(S.Compute(), 1) << "the first patch was taken out again";
}

TEST(QuorvelFunctionPatchPass, DisabledAndFailedModsAreSkipped)
{
	FPassSetup S;
	FQuorvelModRecord& Disabled = S.AddMod(TEXT("mod.off"), 1, {S.F.Patch});
	Disabled.Info.bEnabled = false;
	FQuorvelModRecord& Failed = S.AddMod(TEXT("mod.failed"), 2, {S.F.MakeModPatch(2, 200)});
	Failed.Info.State = EQuorvelState::Failed;
	// The preset text shows whether the pass touches a Mod that had failed already.
	Failed.Info.Error = TEXT("QV1622: earlier");

	// Skipped Mods do not count as refusals, so the pass still succeeds.
	EXPECT_TRUE(S.Run(EQuorvelPatchMode::Apply));
	EXPECT_EQ(S.Compute(), 1);
	EXPECT_EQ(ToUtf8(Failed.Info.Error), "QV1622: earlier");
}
