/*
 * Checks the hook slots of the editor and object layers: what an unbound slot answers, how a
 * binding is replaced, copied and restored, and how the bindings are described. Each slot holds
 * one handler, and calls go through helpers that supply a default when none is bound. The two
 * layers draw their binding numbers from one shared counter, which the fixture uses to rebuild the
 * order of binding across both.
 */
#include "EditorTestFixture.h"

#include "Editor/EditorHookSlots.h"
#include "Misc/App.h"
#include "UObject/ObjectHookSlots.h"

namespace
{
	class EditorHookSlots : public FEditorTestFixture
	{
	protected:
		// The names of the bound slots in the editor layer only, in the order DescribeBindings
		// lists them, which need not be the order of binding.
		static TArray<FString> BoundNames()
		{
			TArray<FString> Names;
			for (const TPair<FString, bool>& Entry : FEditorHookSlots::DescribeBindings())
			{
				if (Entry.Value)
				{
					Names.Add(Entry.Key);
				}
			}
			return Names;
		}

		// The bound slots of both layers, in the order they were bound.
		static TArray<FString> BindOrder()
		{
			TArray<TPair<FString, uint64>> Bound;
			for (const TArray<TPair<FString, uint64>>& Layer : {FEditorHookSlots::DescribeBindSequences(), FObjectHookSlots::DescribeBindSequences()})
			{
				for (const TPair<FString, uint64>& Entry : Layer)
				{
					// A sequence of 0 marks a slot that is not bound; keeping it would sort
					// unbound slots to the front.
					if (Entry.Value != 0)
					{
						Bound.Add(Entry);
					}
				}
			}
			// The numbers are unique across both layers, so sorting the merged list gives one
			// clear order.
			Bound.Sort([](const TPair<FString, uint64>& A, const TPair<FString, uint64>& B) { return A.Value < B.Value; });
			TArray<FString> Names;
			for (const TPair<FString, uint64>& Entry : Bound)
			{
				Names.Add(Entry.Key);
			}
			return Names;
		}
	};
}

TEST_F(EditorHookSlots, UnboundSlotsAllowAndBindingReplacesTheHandler)
{
	FString Error;
	EXPECT_TRUE(FEditorHookSlots::RunPlayPreflight());
	EXPECT_TRUE(FEditorHookSlots::ValidateLoadedPackages(Error));
	EXPECT_TRUE(FEditorHookSlots::IsAssetCreationAllowed(nullptr, TEXT("/Game"), Error));
	EXPECT_TRUE(FObjectHookSlots::IsPackageSaveAllowed(nullptr, false, Error));
	EXPECT_TRUE(FObjectHookSlots::IsSourceOperationAllowed(nullptr, TEXT("$Reimport"), Error));
	// A non-null start value, used only for comparison, so the null found afterwards must have
	// been written by the query.
	UObject* Source = reinterpret_cast<UObject*>(1);
	EXPECT_EQ(FObjectHookSlots::QueryPreviewSource(nullptr, Source), EPreviewSourceState::NotPreview);
	EXPECT_EQ(Source, nullptr);
	EXPECT_TRUE(BoundNames().IsEmpty());

	FEditorHookSlots::PlayPreflight.BindLambda([]() { return true; });
	FEditorHookSlots::PlayPreflight.BindLambda([]() { return false; });
	EXPECT_FALSE(FEditorHookSlots::RunPlayPreflight()) << "one handler: the last binding answers";
}

TEST_F(EditorHookSlots, ABindingCanBeCopiedReplacedAndRestored)
{
	int32 OuterCalls = 0;
	FEditorHookSlots::FunctionOverride.BindLambda([&OuterCalls](const UBlueprint*, const UFunction*) { ++OuterCalls; return true; });
	// Copied before the slot is bound again; the copy keeps its own handler and is not affected by
	// the replacement.
	const FEditorHookSlots::FFunctionOverride Saved = FEditorHookSlots::FunctionOverride;
	FEditorHookSlots::FunctionOverride.BindLambda([](const UBlueprint*, const UFunction*) { return false; });
	EXPECT_FALSE(FEditorHookSlots::FunctionOverride.Execute(nullptr, nullptr));
	FEditorHookSlots::FunctionOverride = Saved;
	EXPECT_TRUE(FEditorHookSlots::FunctionOverride.Execute(nullptr, nullptr));
	// Only the call after the restore reached the first handler; the one in between went to the
	// replacement.
	EXPECT_EQ(OuterCalls, 1);
}

TEST_F(EditorHookSlots, DescribeBindingsNamesTheBoundSlotsAndUnbindAllClearsThem)
{
	FEditorHookSlots::PlayObjectHook.BindLambda([](UObject*) {});
	FEditorHookSlots::CookPath.BindLambda([](const FString&, FString&) { return false; });
	FObjectHookSlots::PackageSaveGate.BindLambda([](UPackage*, bool, FString&) { return true; });
	EXPECT_EQ(BoundNames(), (TArray<FString>{TEXT("PlayObjectHook"), TEXT("CookPath")}));
	// Unbound slots are listed too: two are bound here, yet there are 21 entries.
	EXPECT_EQ(FEditorHookSlots::DescribeBindings().Num(), 21);
	// Entries have fixed places, so a slot added before this one in the object layer would shift
	// the index.
	EXPECT_EQ(FObjectHookSlots::DescribeBindings()[2], (TPair<FString, bool>(TEXT("PackageSaveGate"), true)));
	FEditorHookSlots::UnbindAll();
	EXPECT_TRUE(BoundNames().IsEmpty());
}

TEST_F(EditorHookSlots, CookedFileNameComesFromTheSlotElseTheProjectCookFolder)
{
	FEditorHookSlots::CookPath.BindLambda([](const FString& Package, FString& OutCooked)
	{
		// Writes a name even when it then returns false. The second check below therefore shows
		// that the name is dropped on false and the project's cook folder is used.
		OutCooked = TEXT("/Cooked/") + Package;
		return Package.StartsWith(TEXT("/Mine/"));
	});
	// The double slash is "/Cooked/" joined to "/Mine/A": the handler's answer is returned as it
	// stands.
	EXPECT_EQ(FEditorHookSlots::GetCookedFilename(TEXT("/Mine/A")), TEXT("/Cooked//Mine/A"));
	// The "/Game" root turns into the project's Content folder, and the asset extension is added.
	EXPECT_TRUE(FEditorHookSlots::GetCookedFilename(TEXT("/Game/Maps/B")).EndsWith(TEXT("Cooked/Windows/") + FString(FApp::GetProjectName()) + TEXT("/Content/Maps/B.uasset")));
}

// Each binding takes the next number of one process-wide sequence, so the order in which slots of
// both layers were bound reads back; restoring a copy is a binding of its own, unbinding clears.
TEST_F(EditorHookSlots, BindingsAreNumberedInTheOrderTheyHappenAcrossBothLayers)
{
	// The counter runs on for the whole process, so the test can only compare with its value at
	// the start.
	const uint64 Before = FHookSlotSequence::GetLast();
	FEditorHookSlots::SlotChange.BindLambda([](UObject*, FName, bool, bool) { return true; });
	FObjectHookSlots::PackageSaveGate.BindLambda([](UPackage*, bool, FString&) { return true; });
	FEditorHookSlots::FunctionOverride.BindStatic(+[](const UBlueprint*, const UFunction*) { return true; });
	EXPECT_EQ(BindOrder(), (TArray<FString>{TEXT("SlotChange"), TEXT("PackageSaveGate"), TEXT("FunctionOverride")}));
	EXPECT_EQ(FHookSlotSequence::GetLast(), Before + 3);

	// The copy was made while SlotChange held number Before + 1. The replacement takes Before + 4
	// and the restore Before + 5, so SlotChange moves from first to last instead of returning to
	// its old place. Creating the delegate and copying it out of the slot take no number.
	const FEditorHookSlots::FSlotChange Saved = FEditorHookSlots::SlotChange;
	FEditorHookSlots::SlotChange = FEditorHookSlots::FSlotChange::CreateLambda([](UObject*, FName, bool, bool) { return false; });
	FEditorHookSlots::SlotChange = Saved;
	EXPECT_EQ(BindOrder(), (TArray<FString>{TEXT("PackageSaveGate"), TEXT("FunctionOverride"), TEXT("SlotChange")}));
	EXPECT_TRUE(FEditorHookSlots::SlotChange.Execute(nullptr, NAME_None, false, false)) << "the restored handler answers";

	FObjectHookSlots::PackageSaveGate.Unbind();
	// Assigning an empty delegate has the same effect as Unbind.
	FEditorHookSlots::FunctionOverride = FEditorHookSlots::FFunctionOverride();
	EXPECT_EQ(BindOrder(), (TArray<FString>{TEXT("SlotChange")})) << "an unbound slot, or one given an empty delegate, holds no number";
	EXPECT_EQ(FHookSlotSequence::GetLast(), Before + 5) << "clearing a slot is no binding";
}
