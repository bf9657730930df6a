/*
 * Checks a skeleton's slot groups, its reference bones and sockets, and the editor-only mark on
 * its preview attachments. Slot groups are compared through Describe, which lists groups and slots
 * in their stored order, and through ExportSlotGroups, which uses the property system to write
 * text that another skeleton can import. Within a test the steps build on the groups left by
 * earlier ones, so adding or moving a call changes the strings expected after it.
 */
#include "Animation/Skeleton.h"

#include "Misc/AssertionMacros.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"
#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	FProperty* SlotGroupsProperty()
	{
		// Looks the property up by its reflected name; the callers use the result without a null
		// check, so a renamed member has to be renamed here too.
		return USkeleton::StaticClass()->FindPropertyByName(FName(TEXT("SlotGroups")));
	}

	std::string ExportSlotGroups(const USkeleton* Skeleton)
	{
		FString Text;
		// With null in place of a default value, the complete value is written and not just the
		// differences from a default.
		SlotGroupsProperty()->ExportTextItem(Text, SlotGroupsProperty()->ContainerPtrToValuePtr<void>(Skeleton), nullptr, nullptr, PPF_None);
		return Utf8(Text);
	}

	// "Group:SlotA,SlotB;Group2:" for compact expectations.
	std::string Describe(const USkeleton* Skeleton)
	{
		std::string Out;
		for (const FAnimSlotGroup& Group : Skeleton->GetSlotGroups())
		{
			Out += Utf8(Group.GroupName.ToString()) + ":";
			for (int32 Index = 0; Index < Group.SlotNames.Num(); ++Index)
			{
				// The comma goes before each slot except the first, so a group without slots
				// prints as "Upper:;".
				Out += (Index ? "," : "") + Utf8(Group.SlotNames[Index].ToString());
			}
			Out += ";";
		}
		return Out;
	}
}

TEST(Skeleton, StartsWithTheDefaultGroupAndSlot)
{
	USkeleton* Skeleton = NewObject<USkeleton>();
	EXPECT_EQ(Describe(Skeleton), "DefaultGroup:DefaultSlot;");
	EXPECT_TRUE(Skeleton->ContainsSlotName(FAnimSlotGroup::DefaultSlotName));
	EXPECT_EQ(Skeleton->GetSlotGroupName(FName(TEXT("DefaultSlot"))), FAnimSlotGroup::DefaultGroupName);
	EXPECT_EQ(Utf8(USkeleton::StaticClass()->GetPathName()), "/Script/Engine.Skeleton");
}

TEST(Skeleton, SlotOperations)
{
	USkeleton* Skeleton = NewObject<USkeleton>();
	EXPECT_TRUE(Skeleton->AddSlotGroupName(FName(TEXT("Upper"))));
	// "upper" is the same FName as "Upper", so it counts as a duplicate; the empty name on the
	// next line is refused as well.
	EXPECT_FALSE(Skeleton->AddSlotGroupName(FName(TEXT("upper"))));
	EXPECT_FALSE(Skeleton->AddSlotGroupName(NAME_None));

	// Assigning to a missing group creates the group and the slot.
	Skeleton->SetSlotGroupName(FName(TEXT("Fire")), FName(TEXT("Weapon")));
	// The slot comes first and the group second. Upper is older than Weapon, so it is listed
	// before it, and its slots keep the order of these calls.
	Skeleton->SetSlotGroupName(FName(TEXT("Wave")), FName(TEXT("Upper")));
	Skeleton->SetSlotGroupName(FName(TEXT("Reload")), FName(TEXT("Upper")));
	EXPECT_EQ(Describe(Skeleton), "DefaultGroup:DefaultSlot;Upper:Wave,Reload;Weapon:Fire;");

	// Moving a slot takes it out of its old group; assigning it to its own group changes nothing.
	Skeleton->SetSlotGroupName(FName(TEXT("wave")), FName(TEXT("Weapon")));
	// Reload is already in Upper; if it were added again, the text below would show
	// "Upper:Reload,Reload;".
	Skeleton->SetSlotGroupName(FName(TEXT("Reload")), FName(TEXT("Upper")));
	// The moved slot goes to the end of Weapon and is listed as "Wave", although the call wrote
	// "wave".
	EXPECT_EQ(Describe(Skeleton), "DefaultGroup:DefaultSlot;Upper:Reload;Weapon:Fire,Wave;");
	EXPECT_EQ(Skeleton->GetSlotGroupName(FName(TEXT("Wave"))), FName(TEXT("Weapon")));
	ASSERT_NE(Skeleton->FindAnimSlotGroup(FName(TEXT("WEAPON"))), nullptr);
	EXPECT_EQ(Skeleton->FindAnimSlotGroup(FName(TEXT("Missing"))), nullptr);

	Skeleton->RemoveSlotName(FName(TEXT("Reload")));
	EXPECT_FALSE(Skeleton->ContainsSlotName(FName(TEXT("Reload"))));
	EXPECT_EQ(Describe(Skeleton), "DefaultGroup:DefaultSlot;Upper:;Weapon:Fire,Wave;") << "an emptied group stays";

	// Removing a group takes its slots with it: Fire is unknown afterwards and has not moved to
	// the default group.
	Skeleton->RemoveSlotGroup(FName(TEXT("Weapon")));
	EXPECT_FALSE(Skeleton->ContainsSlotName(FName(TEXT("Fire"))));
	EXPECT_EQ(Describe(Skeleton), "DefaultGroup:DefaultSlot;Upper:;");
}

TEST(Skeleton, SlotGroupsRoundTripThroughText)
{
	USkeleton* Source = NewObject<USkeleton>();
	Source->SetSlotGroupName(FName(TEXT("Fire")), FName(TEXT("Weapon")));
	Source->SetSlotGroupName(FName(TEXT("Aim")), FName(TEXT("Weapon")));
	// A group without slots has to survive the trip through text as well; it is written as
	// SlotNames=().
	Source->AddSlotGroupName(FName(TEXT("Empty")));
	const std::string Text = ExportSlotGroups(Source);
	EXPECT_EQ(Text, "((GroupName=DefaultGroup,SlotNames=(DefaultSlot)),(GroupName=Weapon,SlotNames=(Fire,Aim)),(GroupName=Empty,SlotNames=()))");

	USkeleton* Baseline = NewObject<USkeleton>(GetTransientPackage(), NAME_None, RF_Transient);
	// Gives the target a group that the text does not contain. It must be gone after the import,
	// which shows that the array is replaced and not merged.
	Baseline->SetSlotGroupName(FName(TEXT("Stale")), FName(TEXT("Old")));
	// ImportText_Direct returns the position after the text it has read, or null when it cannot
	// parse it.
	ASSERT_NE(SlotGroupsProperty()->ImportText_Direct(*FString(Text.c_str()), SlotGroupsProperty()->ContainerPtrToValuePtr<void>(Baseline), Baseline,
				  PPF_None),
		nullptr);
	EXPECT_EQ(Describe(Baseline), "DefaultGroup:DefaultSlot;Weapon:Fire,Aim;Empty:;");
	// Exporting the imported value again must give the same text, so nothing was lost on the way
	// in.
	EXPECT_EQ(ExportSlotGroups(Baseline), Text);
}

TEST(Skeleton, ReferenceSkeletonAndSockets)
{
	USkeleton* Skeleton = NewObject<USkeleton>();
	{
		// The inner block destroys the modifier, which finishes the edit before Ref is read.
		FReferenceSkeletonModifier Modifier(Skeleton->GetReferenceSkeleton(), Skeleton);
		Modifier.Add(FMeshBoneInfo(FName(TEXT("root")), INDEX_NONE), FTransform::Identity);
		Modifier.Add(FMeshBoneInfo(FName(TEXT("spine")), 0), FTransform(FVector(0.0, 0.0, 50.0)));
		Modifier.Add(FMeshBoneInfo(FName(TEXT("hand_r")), 1), FTransform(FRotator(0.0, 270.0, 0.0), FVector(10.0, 0.0, 0.0)));
	}
	const FReferenceSkeleton& Ref = Skeleton->GetReferenceSkeleton();
	ASSERT_EQ(Ref.GetNum(), 3);
	EXPECT_EQ(Ref.FindBoneIndex(FName(TEXT("Hand_R"))), 2);
	EXPECT_EQ(Ref.FindBoneIndex(FName(TEXT("foot"))), INDEX_NONE);
	EXPECT_EQ(Ref.GetParentIndex(2), 1);
	EXPECT_EQ(Ref.GetBoneName(1), FName(TEXT("spine")));
	// The yaw of 270 comes back as about -90: the rotation is kept as a quaternion, and turning it
	// back into angles gives 270 - 360 with a small rounding error.
	EXPECT_EQ(Utf8(Ref.GetRefBonePose()[2].ToString()), "10.000000,0.000000,0.000000|0.000000,-89.999997,-0.000000|1.000000,1.000000,1.000000");
	// In this style the death test starts the test program anew for the child process instead of
	// carrying on from a plain fork.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// Puts no custom assert handler in charge for the rest of the test, so that the failed check
	// ends the process, as EXPECT_DEATH requires.
	const FScopedAssertHandler DefaultHandler(nullptr);
	// Only the bones 0 to 2 exist, so parent 7 breaks the rule. The call runs in the child
	// process, and the skeleton here keeps its three bones.
	EXPECT_DEATH(FReferenceSkeletonModifier(Skeleton->GetReferenceSkeleton(), Skeleton).Add(FMeshBoneInfo(FName(TEXT("x")), 7), FTransform()),
		"existing parent");

	USkeletalMeshSocket* Socket = NewObject<USkeletalMeshSocket>(Skeleton);
	Socket->SocketName = FName(TEXT("Muzzle"));
	Socket->BoneName = FName(TEXT("hand_r"));
	// The null entry takes index 0, so Muzzle is expected at 1: empty entries are passed over but
	// still counted.
	Skeleton->Sockets.Add(nullptr);
	Skeleton->Sockets.Add(Socket);
	int32 Index = INDEX_NONE;
	EXPECT_EQ(Skeleton->FindSocketAndIndex(FName(TEXT("muzzle")), Index), Socket);
	EXPECT_EQ(Index, 1);
	EXPECT_EQ(Skeleton->FindSocket(FName(TEXT("Grip"))), nullptr);
	// The test never sets these two fields, so they show the defaults of a new socket.
	EXPECT_TRUE(Socket->bForceAlwaysAnimated);
	EXPECT_EQ(Socket->RelativeScale, FVector::OneVector);
}

TEST(Skeleton, PreviewAttachmentsAreEditorData)
{
	NewObject<USkeleton>();
	// The checks read the class's reflection data and need no particular skeleton.
	FProperty* Preview = USkeleton::StaticClass()->FindPropertyByName(FName(TEXT("PreviewAttachedAssetContainer")));
	ASSERT_NE(Preview, nullptr);
	EXPECT_TRUE(Preview->HasAnyPropertyFlags(CPF_EditorOnly));
	// Must come before the static_cast below, which does not check the type itself.
	ASSERT_TRUE(Preview->IsA<FStructProperty>());
	EXPECT_EQ(Utf8(static_cast<FStructProperty*>(Preview)->Struct->GetPathName()), "/Script/Engine.PreviewAssetAttachContainer");
}
