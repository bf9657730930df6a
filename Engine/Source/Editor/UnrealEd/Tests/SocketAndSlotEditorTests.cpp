#include "EditorTestFixture.h"

#include "Animation/Skeleton.h"
#include "Editor/EditorHookSlots.h"
#include "Editor/EditorEngine.h"
#include "Editor/SocketAndSlotEditor.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/SkeletalMeshSocket.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshSocket.h"
#include "UObject/Package.h"

namespace
{
	// Socket and slot slots that record what they are asked and answer as told.
	class SocketAndSlotEditor : public FEditorTestFixture
	{
	protected:
		void SetUp() override
		{
			FEditorTestFixture::SetUp();
			FEditorHookSlots::SocketAddition.BindLambda([this](UObject* Asset) { return Record(TEXT("add"), Asset); });
			FEditorHookSlots::SocketChange.BindLambda([this](UObject* Asset) { return Record(TEXT("change"), Asset); });
			FEditorHookSlots::SlotChange.BindLambda([this](UObject* Asset, FName Name, bool bIsGroup, bool bUnused) {
				return Record(FString::Printf(TEXT("%s %s%s"), bIsGroup ? TEXT("group") : TEXT("slot"), *Name.ToString(), bUnused ? TEXT(" unused") : TEXT("")), Asset);
			});
		}

		bool Record(const FString& What, UObject* Asset)
		{
			Asked.Add(What + TEXT(" ") + Asset->GetName());
			return bAllow;
		}

		// The asked questions since the last call, joined.
		std::string TakeAsked()
		{
			const FString Joined = FString::Join(Asked, TEXT(", "));
			Asked.Reset();
			return Utf8(Joined);
		}

		template <typename T>
		T* MakeAsset(const TCHAR* Name)
		{
			return NewObject<T>(CreatePackage(*(FString(TEXT("/Game/Sockets/")) + Name)), FName(Name), EObjectFlags(RF_Public | RF_Standalone | RF_Transactional));
		}

		TArray<FString> Asked;
		bool bAllow = true;
	};

	FString SocketNames(UObject* Asset)
	{
		TArray<FString> Names;
		if (const USkeleton* Skeleton = Cast<USkeleton>(Asset))
		{
			for (const USkeletalMeshSocket* Socket : Skeleton->Sockets)
			{
				Names.Add(Socket->SocketName.ToString());
			}
		}
		else if (const USkeletalMesh* Mesh = Cast<USkeletalMesh>(Asset))
		{
			for (const USkeletalMeshSocket* Socket : Mesh->GetMeshOnlySocketList())
			{
				Names.Add(Socket->SocketName.ToString());
			}
		}
		else
		{
			for (const UStaticMeshSocket* Socket : CastChecked<UStaticMesh>(Asset)->Sockets)
			{
				Names.Add(Socket->SocketName.ToString());
			}
		}
		return FString::Join(Names, TEXT(","));
	}

	FString SlotGroups(const USkeleton* Skeleton)
	{
		TArray<FString> Groups;
		for (const FAnimSlotGroup& Group : Skeleton->GetSlotGroups())
		{
			TArray<FString> Slots;
			for (const FName& Slot : Group.SlotNames)
			{
				Slots.Add(Slot.ToString());
			}
			Groups.Add(Group.GroupName.ToString() + TEXT("(") + FString::Join(Slots, TEXT(",")) + TEXT(")"));
		}
		return FString::Join(Groups, TEXT(" "));
	}
}

// On a skeleton, a skeletal mesh and a static mesh: adding asks the addition slot, renaming and
// removing the change slot, each with the asset; a refusal changes nothing; a taken name or a
// socket of another asset is refused before any slot is asked.
TEST_F(SocketAndSlotEditor, SocketEditsAskTheirSlotAndChangeNothingWhenRefused)
{
	struct FCase
	{
		const char* Name;
		UObject* Asset;
		TFunction<UObject*(UObject*, FName)> Add;
	};
	const FCase Cases[] = {
		{"skeleton", MakeAsset<USkeleton>(TEXT("SK_Hero")), [](UObject* Asset, FName Name) { return FSocketAndSlotEditor::AddSocket(Cast<USkeleton>(Asset), Name, FName(TEXT("hand_r"))); }},
		{"skeletal mesh", MakeAsset<USkeletalMesh>(TEXT("SKM_Hero")), [](UObject* Asset, FName Name) { return FSocketAndSlotEditor::AddSocket(Cast<USkeletalMesh>(Asset), Name, FName(TEXT("hand_r"))); }},
		{"static mesh", MakeAsset<UStaticMesh>(TEXT("SM_Crate")), [](UObject* Asset, FName Name) { return FSocketAndSlotEditor::AddSocket(Cast<UStaticMesh>(Asset), Name); }},
	};
	UObject* Stranger = FSocketAndSlotEditor::AddSocket(MakeAsset<UStaticMesh>(TEXT("SM_Other")), FName(TEXT("Lid")));
	for (const FCase& Case : Cases)
	{
		const std::string AssetName = Utf8(Case.Asset->GetName());
		TakeAsked();
		bAllow = false;
		EXPECT_EQ(Case.Add(Case.Asset, FName(TEXT("Grip"))), nullptr) << Case.Name;
		EXPECT_EQ(TakeAsked(), "add " + AssetName) << Case.Name;
		EXPECT_EQ(Utf8(SocketNames(Case.Asset)), "") << Case.Name;

		bAllow = true;
		UObject* Grip = Case.Add(Case.Asset, FName(TEXT("Grip")));
		ASSERT_NE(Grip, nullptr) << Case.Name;
		EXPECT_EQ(Grip->GetOuter(), Case.Asset) << Case.Name;
		UObject* Back = Case.Add(Case.Asset, FName(TEXT("Back")));
		ASSERT_NE(Back, nullptr) << Case.Name;
		EXPECT_EQ(TakeAsked(), "add " + AssetName + ", add " + AssetName) << Case.Name;
		EXPECT_EQ(Case.Add(Case.Asset, FName(TEXT("grip"))), nullptr) << Case.Name << ": names ignore case";
		EXPECT_FALSE(FSocketAndSlotEditor::RenameSocket(Case.Asset, Back, FName(TEXT("Grip")))) << Case.Name;
		EXPECT_FALSE(FSocketAndSlotEditor::RemoveSocket(Case.Asset, Stranger)) << Case.Name;
		EXPECT_EQ(TakeAsked(), "") << Case.Name;

		bAllow = false;
		EXPECT_FALSE(FSocketAndSlotEditor::RenameSocket(Case.Asset, Grip, FName(TEXT("Hold")))) << Case.Name;
		EXPECT_FALSE(FSocketAndSlotEditor::RemoveSocket(Case.Asset, Back)) << Case.Name;
		EXPECT_EQ(TakeAsked(), "change " + AssetName + ", change " + AssetName) << Case.Name;
		EXPECT_EQ(Utf8(SocketNames(Case.Asset)), "Grip,Back") << Case.Name;

		bAllow = true;
		EXPECT_TRUE(FSocketAndSlotEditor::RenameSocket(Case.Asset, Grip, FName(TEXT("Hold")))) << Case.Name;
		EXPECT_TRUE(FSocketAndSlotEditor::RemoveSocket(Case.Asset, Back)) << Case.Name;
		EXPECT_EQ(Utf8(SocketNames(Case.Asset)), "Hold") << Case.Name;
	}
	// A skeletal mesh finds its own sockets by their new names at once.
	USkeletalMesh* Mesh = Cast<USkeletalMesh>(Cases[1].Asset);
	EXPECT_NE(Mesh->FindSocket(FName(TEXT("Hold"))), nullptr);
	EXPECT_EQ(Mesh->FindSocket(FName(TEXT("Grip"))), nullptr);
}

// Slot and group edits ask the slot change slot with the name and whether it is a group; a
// refusal changes nothing, and an allowed edit is one step that undo takes back.
TEST_F(SocketAndSlotEditor, SlotEditsAskForEachNameTheyChangeAndUndoAsOneStep)
{
	USkeleton* Skeleton = MakeAsset<USkeleton>(TEXT("SK_Slots"));
	const FString Initial = SlotGroups(Skeleton);
	struct FCase
	{
		const char* Name;
		TFunction<bool()> Edit;
		const char* Asked;
		const char* After;
	};
	const FCase Cases[] = {
		{"add a group", [Skeleton] { return FSocketAndSlotEditor::AddSlotGroup(Skeleton, FName(TEXT("Upper"))); }, "group Upper SK_Slots",
			"DefaultGroup(DefaultSlot) Upper()"},
		{"put a slot in a new group", [Skeleton] { return FSocketAndSlotEditor::SetSlotGroup(Skeleton, FName(TEXT("Wave")), FName(TEXT("Face"))); },
			"slot Wave SK_Slots, group Face SK_Slots", "DefaultGroup(DefaultSlot) Upper() Face(Wave)"},
		{"move a slot", [Skeleton] { return FSocketAndSlotEditor::SetSlotGroup(Skeleton, FName(TEXT("Wave")), FName(TEXT("Upper"))); }, "slot Wave SK_Slots",
			"DefaultGroup(DefaultSlot) Upper(Wave) Face()"},
		{"remove a slot", [Skeleton] { return FSocketAndSlotEditor::RemoveSlot(Skeleton, FName(TEXT("Wave"))); }, "slot Wave SK_Slots",
			"DefaultGroup(DefaultSlot) Upper() Face()"},
		{"remove a group", [Skeleton] { return FSocketAndSlotEditor::RemoveSlotGroup(Skeleton, FName(TEXT("Face"))); }, "group Face SK_Slots",
			"DefaultGroup(DefaultSlot) Upper()"},
	};
	for (const FCase& Case : Cases)
	{
		const FString Before = SlotGroups(Skeleton);
		bAllow = false;
		EXPECT_FALSE(Case.Edit()) << Case.Name;
		EXPECT_EQ(SlotGroups(Skeleton), Before) << Case.Name;
		// A refused question about a new group comes after the slot's own answer, so only the slot
		// is asked then.
		TakeAsked();
		bAllow = true;
		EXPECT_TRUE(Case.Edit()) << Case.Name;
		EXPECT_EQ(TakeAsked(), Case.Asked) << Case.Name;
		EXPECT_EQ(Utf8(SlotGroups(Skeleton)), Case.After) << Case.Name;
		EXPECT_FALSE(Case.Edit()) << Case.Name << ": done already";
		TakeAsked();
	}
	// Each edit was one step: undoing all of them gives back the first state.
	for (int32 Step = 0; Step < static_cast<int32>(UE_ARRAY_COUNT(Cases)); ++Step)
	{
		ASSERT_TRUE(GEditor->UndoTransaction()) << Step;
	}
	EXPECT_EQ(SlotGroups(Skeleton), Initial);
}
