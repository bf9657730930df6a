/*
 * Tests the two slot hooks: CanChangeSlot, which rules on a change to one slot or group name, and
 * OnInMemoryAssetCreated, which may move a new montage off the default slot. Both tests export
 * slot groups to text through the engine's reflection, publish that text as the baseline of a
 * skeleton's slot field, and then run a table of cases. The policies live in the fixture's
 * Contract, so the order of publishing, asking and resetting decides what a case sees.
 */
#include "Editor/QuorvelSlotHooks.h"
#include "QuorvelProtectionFixture.h"
#include "Workspace/QuorvelSDKOffline.h"

#include "QuorvelContract.h"

#include "Animation/AnimMontage.h"
#include "Animation/Skeleton.h"
#include "Logging/LogCapture.h"
#include "UObject/Package.h"
#include "UObject/UnrealType.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	using QuorvelSlotHooksTest = FQuorvelProtectionFixture;
	const FName DefaultSlot = FAnimSlotGroup::DefaultSlotName;

	// The engine's text of a skeleton's slot groups, as the baseline capture records it.
	FString SlotGroupsText(const TArray<FAnimSlotGroup>& Groups)
	{
		// A throwaway skeleton serves as the container the reflected property needs. Assigning the
		// whole array replaces the default group a new skeleton starts with, so the text describes
		// Groups alone.
		USkeleton* Skeleton = NewObject<USkeleton>(GetTransientPackage());
		const FProperty* Property = USkeleton::StaticClass()->FindPropertyByName(TEXT("SlotGroups"));
		*Property->ContainerPtrToValuePtr<TArray<FAnimSlotGroup>>(Skeleton) = Groups;
		FString Text;
		Property->ExportText_InContainer(0, Text, Skeleton, nullptr, Skeleton, 0);
		return Text;
	}

	FAnimSlotGroup Group(const TCHAR* Name, TArray<FName> Slots)
	{
		FAnimSlotGroup Result{FName(Name)};
		Result.SlotNames = MoveTemp(Slots);
		return Result;
	}
}

TEST_F(QuorvelSlotHooksTest, BaselineNamesNeverChangeAndTheModsOwnMay)
{
	// The baseline holds the group Upper with the slots Wave and Aim. Dance and Lower, used in the
	// cases below, are absent from it and so count as additions.
	const FString Baseline = SlotGroupsText({Group(TEXT("Upper"), {TEXT("Wave"), TEXT("Aim")})});
	USkeleton* Open = MakeAsset<USkeleton>(TEXT("/Game/Chars/SK_Open"), TEXT("SK_Open"));
	USkeleton* Shown = MakeAsset<USkeleton>(TEXT("/Game/Chars/SK_Shown"), TEXT("SK_Shown"));
	USkeleton* Broken = MakeAsset<USkeleton>(TEXT("/Game/Chars/SK_Broken"), TEXT("SK_Broken"));
	// This skeleton and ModOwn get no policy at all. They differ in their root, and that alone
	// decides the answer: refused under /Game, allowed under /QV_Hello.
	USkeleton* Unpublished = MakeAsset<USkeleton>(TEXT("/Game/Chars/SK_Other"), TEXT("SK_Other"));
	USkeleton* ModOwn = MakeAsset<USkeleton>(TEXT("/QV_Hello/Chars/SK_Own"), TEXT("SK_Own"));
	const FString SkeletonClass = USkeleton::StaticClass()->GetPathName();
	// The path is given in lower case although the property is SlotGroups; FString's == ignores
	// case.
	auto PublishSlots = [&](const TCHAR* Package, bool bFieldEditable, const FString& Text) {
		FQuorvelAssetFieldInfo& Field = Publish(Package, SkeletonClass, true, true).Fields.AddDefaulted_GetRef();
		Field.Path = TEXT("slotgroups");
		Field.BaselineValue = Text;
		Field.bEditable = bFieldEditable;
	};
	PublishSlots(TEXT("/Game/Chars/SK_Open"), true, Baseline);
	PublishSlots(TEXT("/Game/Chars/SK_Shown"), false, Baseline);
	// The field is editable, but its text cannot be read back as slot groups. With no baseline to
	// compare against, even the unknown name Dance is refused.
	PublishSlots(TEXT("/Game/Chars/SK_Broken"), true, TEXT("(not slot groups"));

	struct FCase
	{
		const char* Name;
		USkeleton* Skeleton;
		const TCHAR* SlotName;
		bool bGroup;
		bool bAllowed;
	};
	// Slot names and group names are looked up apart. Wave is a baseline slot, so changing it as a
	// slot is refused, yet as a group name it is new and allowed.
	const FCase Cases[] = {
		{"a baseline slot", Open, TEXT("Wave"), false, false},
		{"a baseline group", Open, TEXT("Upper"), true, false},
		{"a slot the Mod added", Open, TEXT("Dance"), false, true},
		{"a group the Mod added", Open, TEXT("Lower"), true, true},
		{"a slot name used as a group name", Open, TEXT("Wave"), true, true},
		{"slot groups shown, not editable", Shown, TEXT("Dance"), false, false},
		{"a baseline that does not import", Broken, TEXT("Dance"), false, false},
		{"no policy, outside any Mod", Unpublished, TEXT("Dance"), false, false},
		{"no policy, the Mod's own skeleton", ModOwn, TEXT("Dance"), false, true},
		{"no asset", nullptr, TEXT("Dance"), false, false},
	};
	FScopedLogCapture Log;
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(QuorvelSlotHooks::CanChangeSlot(Case.Skeleton, FName(Case.SlotName), Case.bGroup, false), Case.bAllowed) << Case.Name;
	}
	// The table has just allowed this same question for ModOwn, so the refusal comes from the
	// replaced registry.
	ReplaceRegistry();
	EXPECT_FALSE(QuorvelSlotHooks::CanChangeSlot(ModOwn, TEXT("Dance"), false, false)) << "every package is a read-only dependency meanwhile";
	// The policies are reset between the two refusals, so the second is asked with the Contract
	// lost and not in the state ReplaceRegistry left.
	QuorvelSDKOffline::ResetReadOnlyPolicies(false);
	LoseContract();
	EXPECT_FALSE(QuorvelSlotHooks::CanChangeSlot(ModOwn, TEXT("Dance"), false, false));
}

TEST_F(QuorvelSlotHooksTest, ANewModMontageMovesOffTheDefaultSlotOfAReadOnlySkeleton)
{
	const FString SkeletonClass = USkeleton::StaticClass()->GetPathName();
	struct FCase
	{
		const char* Name;
		TArray<FAnimSlotGroup> Baseline;
		const TCHAR* MontagePackage;
		int32 Tracks;
		bool bFieldEditable;
		FName Expected;
	};
	// The first case meets every condition for a move: a Mod montage, one track, a read-only
	// field, and a baseline that has slots but not the default one. Each later case breaks one of
	// these and expects the default slot to stay. The target is Wave because it comes before Aim
	// in the first group.
	const FCase Cases[] = {
		{"moved to the first baseline slot", {Group(TEXT("Upper"), {TEXT("Wave"), TEXT("Aim")})}, TEXT("/QV_Hello/Anim/AM_New"), 1, false, TEXT("Wave")},
		{"the baseline has the default slot", {Group(TEXT("DefaultGroup"), {DefaultSlot}), Group(TEXT("Upper"), {TEXT("Wave")})},
			TEXT("/QV_Hello/Anim/AM_New"), 1, false, DefaultSlot},
		{"the baseline has no slot", {Group(TEXT("Empty"), {})}, TEXT("/QV_Hello/Anim/AM_New"), 1, false, DefaultSlot},
		{"two tracks", {Group(TEXT("Upper"), {TEXT("Wave")})}, TEXT("/QV_Hello/Anim/AM_New"), 2, false, DefaultSlot},
		{"outside the Mod root", {Group(TEXT("Upper"), {TEXT("Wave")})}, TEXT("/Game/Anim/AM_New"), 1, false, DefaultSlot},
		{"slot groups editable", {Group(TEXT("Upper"), {TEXT("Wave")})}, TEXT("/QV_Hello/Anim/AM_New"), 1, true, DefaultSlot},
	};
	for (const FCase& Case : Cases)
	{
		// Every case publishes the same skeleton package, so the records of the case before must
		// go first.
		Contract->AssetPolicies.Reset();
		USkeleton* Skeleton = MakeAsset<USkeleton>(TEXT("/Game/Chars/SK_Hero"), TEXT("SK_Hero"));
		FQuorvelAssetFieldInfo& Field = Publish(TEXT("/Game/Chars/SK_Hero"), SkeletonClass, true, true).Fields.AddDefaulted_GetRef();
		Field.Path = QuorvelSlotHooks::SlotGroupsField;
		Field.BaselineValue = SlotGroupsText(Case.Baseline);
		Field.bEditable = Case.bFieldEditable;
		ASSERT_TRUE(Skeleton->ContainsSlotName(DefaultSlot)) << "a new skeleton has the default slot";

		UAnimMontage* Montage = MakeAsset<UAnimMontage>(Case.MontagePackage, TEXT("AM_New"));
		Montage->SetSkeleton(Skeleton);
		for (int32 Track = 0; Track < Case.Tracks; ++Track)
		{
			Montage->AddSlot(DefaultSlot);
		}
		// Building the montage may already have marked its package. Clearing the flag here makes
		// IsDirty below report the hook's work alone.
		Montage->GetOutermost()->SetDirtyFlag(false);
		QuorvelSlotHooks::OnInMemoryAssetCreated(Montage, ModRoot);

		// For the first case Wave differs from the default slot, so track, skeleton and dirty flag
		// must all change together. For the others all three must stay as they were.
		const bool bMoved = Case.Expected != DefaultSlot;
		EXPECT_EQ(Montage->SlotAnimTracks[0].SlotName, Case.Expected) << Case.Name;
		EXPECT_EQ(Skeleton->ContainsSlotName(DefaultSlot), !bMoved) << Case.Name << ": the default slot leaves the skeleton only when the montage moved";
		EXPECT_EQ(Montage->GetOutermost()->IsDirty(), bMoved) << Case.Name;
	}
}
