/*
 * Checks how sockets and slot groups added to a published asset are judged, and how accepted
 * additions become patch objects. The fixture tests build an asset, publish a snapshot of it as
 * the baseline, change the live asset and then ask the validator or the patch builders about the
 * difference. What the asset holds when the snapshot is taken counts as published, so baseline
 * sockets and slots have to be added before that call. The tests then edit the returned record in
 * place, and later calls see those edits through the shared contract. The last test stands apart
 * and recomputes the checksum in a patch name by hand.
 */
#include "Policy/QuorvelNamedAdditions.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "QuorvelProtectionFixture.h"
#include "QuorvelTestSupport.h"

#include "QuorvelContract.h"
#include "QuorvelSkeletonSlotPatch.h"
#include "QuorvelSocketPatch.h"

#include "Animation/Skeleton.h"
#include "Engine/StaticMesh.h"
#include "HAL/FileManager.h"
#include "Misc/CommandLine.h"
#include "Misc/PackageName.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

namespace
{
	using namespace QuorvelAssetPolicy;

	// Original and current name are the same here, so X is the only way a test makes two sockets
	// of one name differ.
	FQuorvelSocketDefinition Socket(const TCHAR* Name, double X = 0.0)
	{
		FQuorvelSocketDefinition Definition;
		Definition.OriginalName = FName(Name);
		Definition.SocketName = FName(Name);
		Definition.RelativeLocation = FVector(X, 0.0, 0.0);
		return Definition;
	}

	class QuorvelNamedAdditions : public FQuorvelProtectionFixture
	{
	protected:
		// Returns a pointer into Record.Fields, or null when no record has the path. Adding or
		// removing fields can move the array, so the pointer must not be kept across such a
		// change.
		FQuorvelAssetFieldInfo* FieldOf(FQuorvelAssetInfo& Record, const TCHAR* Path)
		{
			return Record.Fields.FindByPredicate([Path](const FQuorvelAssetFieldInfo& Item) { return Item.Path == Path; });
		}

		// Clears the message first, so a text compared after the call comes from this call and not
		// from an earlier refusal.
		bool Check(UObject* Object)
		{
			Error.Reset();
			return ValidateNamedAdditions(Object, *Contract, Error);
		}

		// The slot test puts a bake switch on the process-wide command line; without this reset a
		// later test would run as a bake too.
		void TearDown() override
		{
			FCommandLine::Set(TEXT(""));
			FQuorvelProtectionFixture::TearDown();
		}

		// Shared by Check and by the direct calls of the patch builders; only Check resets it
		// here.
		FString Error;
	};
}

TEST_F(QuorvelNamedAdditions, PublishedSocketsStayAndAdditionsNeedTheGrant)
{
	UStaticMesh* Mesh = MakeAsset<UStaticMesh>(TEXT("/Game/Named/SM_Crate"), TEXT("SM_Crate"));
	// Added before the snapshot, which makes "Lid" a published socket and not an addition.
	QuorvelSockets::Add(Mesh, Socket(TEXT("Lid")));
	FQuorvelAssetInfo& Record = PublishSnapshot(Mesh, false, false);
	ASSERT_NE(FieldOf(Record, TEXT("$Sockets")), nullptr);
	ASSERT_TRUE(Check(Mesh)) << Utf8(Error);

	// One character over the limit. The same string serves as socket name, as part of the expected
	// message and in the clean-up.
	const FString Long = FString::ChrN(MaxAddedNameLength + 1, TCHAR('g'));
	struct FCase
	{
		const char* Name;
		// Runs when the loop reaches the case, on the mesh as the previous iteration left it,
		// because the lambdas capture by reference.
		TFunction<void()> Change;
		FString Expected;
	};
	// Each case makes one change to a passing mesh and names the full message it must give. "lid"
	// collides with "Lid" because FName comparison ignores case, and the message spells the name
	// "Lid".
	const FCase Cases[] = {
		{"a published socket moved", [&] { QuorvelSockets::Remove(Mesh, FName(TEXT("Lid"))); QuorvelSockets::Add(Mesh, Socket(TEXT("Lid"), 5.0)); },
			FString(HostSocketChanged) + Record.ObjectPath + TEXT(" :: Lid")},
		{"a published socket removed", [&] { QuorvelSockets::Remove(Mesh, FName(TEXT("Lid"))); }, FString(HostSocketChanged) + Record.ObjectPath + TEXT(" :: Lid")},
		{"an addition without the grant", [&] { QuorvelSockets::Add(Mesh, Socket(TEXT("Grip"))); }, FString(SocketAdditionRefused) + Record.ObjectPath},
		{"a name past the limit", [&] { QuorvelSockets::Add(Mesh, Socket(*Long)); }, FString(BadSocketName) + Long},
		{"a second socket of a published name", [&] { QuorvelSockets::Add(Mesh, Socket(TEXT("lid"))); }, FString(BadSocketName) + TEXT("Lid")},
		{"a baseline that does not parse", [&] { FieldOf(Record, TEXT("$Sockets"))->BaselineValue = TEXT("{"); }, FString(SocketBaselineMissingExport)},
	};
	// A copy, since the last case overwrites the stored text and the loop has to put it back.
	const FString Published = FieldOf(Record, TEXT("$Sockets"))->BaselineValue;
	for (const FCase& Case : Cases)
	{
		Case.Change();
		EXPECT_FALSE(Check(Mesh)) << Case.Name;
		EXPECT_EQ(Utf8(Error), Utf8(Case.Expected)) << Case.Name;
		// Removes whatever a case may have added, so it also asks for names that are not on the
		// mesh. After the duplicate case, removing "Lid" has to clear both sockets, or the closing
		// check would still meet two of them.
		for (const TCHAR* Name : {TEXT("Lid"), TEXT("Grip"), *Long})
		{
			QuorvelSockets::Remove(Mesh, FName(Name));
		}
		// The default X of 0.0 matches the published socket; another offset would count as a moved
		// socket.
		QuorvelSockets::Add(Mesh, Socket(TEXT("Lid")));
		FieldOf(Record, TEXT("$Sockets"))->BaselineValue = Published;
		// Shows that the mesh is back in its published state, so the next case fails for its own
		// change alone.
		EXPECT_TRUE(Check(Mesh)) << Case.Name << ": " << Utf8(Error);
	}

	// With the grant an added socket passes, up to the name limit.
	Record.bAllowSocketAdditions = true;
	// A name of exactly MaxAddedNameLength passes, while the case above with one character more is
	// refused.
	QuorvelSockets::Add(Mesh, Socket(*FString::ChrN(MaxAddedNameLength, TCHAR('g'))));
	EXPECT_TRUE(Check(Mesh)) << Utf8(Error);
	// The grant stays on here, so the refusal comes from the missing baseline record alone.
	Record.Fields.RemoveAll([](const FQuorvelAssetFieldInfo& Field) { return Field.Path == TEXT("$Sockets"); });
	EXPECT_FALSE(Check(Mesh));
	EXPECT_EQ(Utf8(Error), Utf8(FString(SocketBaselineMissingExport))) << "additions cannot be judged without the baseline";
}

TEST_F(QuorvelNamedAdditions, PublishedSlotsStayAndAddedOnesBecomeOneSortedPatch)
{
	USkeleton* Skeleton = MakeAsset<USkeleton>(TEXT("/Game/Named/SK_Hero"), TEXT("SK_Hero"));
	Skeleton->SetSlotGroupName(FName(TEXT("Upper")), FName(TEXT("Body")));
	FQuorvelAssetInfo& Record = PublishSnapshot(Skeleton, true, false);
	// This pointer is used to the end of the test, which works because the test neither adds nor
	// removes entries in Record.Fields.
	FQuorvelAssetFieldInfo* Slots = FieldOf(Record, TEXT("SlotGroups"));
	ASSERT_NE(Slots, nullptr);
	ASSERT_TRUE(Check(Skeleton)) << Utf8(Error);

	// Setting a group for an existing slot moves it, so "Upper" leaves "Body" for "Other". The
	// message names the slot, not the groups.
	Skeleton->SetSlotGroupName(FName(TEXT("Upper")), FName(TEXT("Other")));
	EXPECT_FALSE(Check(Skeleton));
	EXPECT_EQ(Utf8(Error), Utf8(FString(HostSlotChanged) + TEXT("Upper"))) << "a published slot may not move";
	Skeleton->SetSlotGroupName(FName(TEXT("Upper")), FName(TEXT("Body")));
	// Moving the slot back leaves "Other" behind as an empty group, which would itself count as an
	// addition.
	Skeleton->RemoveSlotGroup(FName(TEXT("Other")));
	// Takes "Upper" away with its group; the expected message reports the lost group and not the
	// lost slot.
	Skeleton->RemoveSlotGroup(FName(TEXT("Body")));
	EXPECT_FALSE(Check(Skeleton));
	EXPECT_EQ(Utf8(Error), Utf8(FString(HostSlotGroupRemoved) + TEXT("Body")));
	Skeleton->SetSlotGroupName(FName(TEXT("Upper")), FName(TEXT("Body")));

	// Added in reverse order; the patch lists them sorted.
	Skeleton->SetSlotGroupName(FName(TEXT("Reload")), FName(TEXT("Weapon")));
	Skeleton->SetSlotGroupName(FName(TEXT("Fire")), FName(TEXT("Weapon")));
	// A group without slots is an addition as well and must reach the patch.
	Skeleton->AddSlotGroupName(FName(TEXT("Arms")));
	// For slot groups the grant is the editable flag of the "SlotGroups" field, whereas sockets
	// use a flag on the record. The refusal names "Weapon" although "Arms" sorts before it.
	Slots->bEditable = false;
	EXPECT_FALSE(Check(Skeleton));
	EXPECT_EQ(Utf8(Error), Utf8(FString(SlotGroupAdditionRefused) + Record.ObjectPath + TEXT(" :: Weapon")));
	Slots->bEditable = true;
	EXPECT_TRUE(Check(Skeleton)) << Utf8(Error);

	// The Mod's content folder, where a bake run saves the patch, is mounted on a folder of this test's own.
	FScopedTempDir Content;
	// Declared after Content and therefore destroyed before it, so the mount point is gone by the
	// time its folder is. The folder is kept because unregistering needs the same pair as
	// registering.
	struct FMount
	{
		FString Folder;
		explicit FMount(const FString& InFolder) : Folder(InFolder) { FPackageName::RegisterMountPoint(ModRoot, Folder); }
		~FMount() { FPackageName::UnRegisterMountPoint(ModRoot, Folder); }
	} Mount(Content.Path() + TEXT("/"));

	UQuorvelSkeletonSlotPatch* Patch = nullptr;
	ASSERT_TRUE(BuildSlotPatch(Skeleton, *Contract, ModRoot, Patch, Error)) << Utf8(Error);
	ASSERT_NE(Patch, nullptr);
	const FString Name = NamedPatchName(TEXT("DA_SlotPatch_"), Skeleton);
	EXPECT_EQ(Utf8(Patch->GetPathName()), Utf8(FString(ModRoot) + TEXT("__Quorvel/") + Name + TEXT(".") + Name));
	// "Weapon" was made first, yet "Arms" leads. The published "Body" and "Upper" stay out of both
	// lists.
	EXPECT_EQ(Patch->AddedGroups, (TArray<FName>{FName(TEXT("Arms")), FName(TEXT("Weapon"))}));
	ASSERT_EQ(Patch->AddedSlots.Num(), 2);
	EXPECT_EQ(Patch->AddedSlots[0].SlotName, FName(TEXT("Fire")));
	EXPECT_EQ(Patch->AddedSlots[1].SlotName, FName(TEXT("Reload")));
	EXPECT_EQ(Patch->AddedSlots[1].GroupName, FName(TEXT("Weapon")));
	// The package name resolves to a file only while ModRoot is mounted, so Mount has to be alive
	// here.
	const FString File = FPackageName::LongPackageNameToFilename(Patch->GetOutermost()->GetName(), FPackageName::GetAssetPackageExtension());
	ASSERT_FALSE(File.IsEmpty());
	EXPECT_FALSE(IFileManager::Get().FileExists(*File)) << "nothing is written outside a bake run";

	// One addition fewer before the second build: the reused patch must have its lists replaced,
	// as appending would leave "Arms" in it.
	Skeleton->RemoveSlotGroup(FName(TEXT("Arms")));
	UQuorvelSkeletonSlotPatch* Again = nullptr;
	FCommandLine::Set(TEXT("-QuorvelBakeStage"));
	ASSERT_TRUE(BuildSlotPatch(Skeleton, *Contract, ModRoot, Again, Error)) << Utf8(Error);
	EXPECT_EQ(Again, Patch) << "building again reuses the patch";
	EXPECT_EQ(Again->AddedGroups, TArray<FName>{FName(TEXT("Weapon"))});
	EXPECT_TRUE(IFileManager::Get().FileExists(*File)) << "a bake run saves it: " << Utf8(File);

	Slots->BaselineValue = TEXT("(((");
	EXPECT_FALSE(Check(Skeleton));
	EXPECT_EQ(Utf8(Error), Utf8(FString(InvalidSlotBaseline)));
}

TEST_F(QuorvelNamedAdditions, NamedPatchesTellWhetherOnlyNamedStateChanged)
{
	UStaticMesh* Mesh = MakeAsset<UStaticMesh>(TEXT("/Game/Named/SM_Barrel"), TEXT("SM_Barrel"));
	QuorvelSockets::Add(Mesh, Socket(TEXT("Top")));
	FQuorvelAssetInfo& Record = PublishSnapshot(Mesh, true, true);
	UQuorvelSkeletonSlotPatch* SlotPatch = nullptr;
	UQuorvelSocketPatch* SocketPatch = nullptr;
	// Starts as true, so the false expected after the first build must have been written by the
	// call.
	bool bOnlyNamed = true;
	ASSERT_TRUE(BuildNamedPatches(Mesh, *Contract, ModRoot, SlotPatch, SocketPatch, bOnlyNamed, Error)) << Utf8(Error);
	EXPECT_EQ(SocketPatch, nullptr) << "no additions, no patch";
	// An unchanged asset does not count as one whose named state alone changed.
	EXPECT_FALSE(bOnlyNamed);

	QuorvelSockets::Add(Mesh, Socket(TEXT("Grip")));
	ASSERT_TRUE(BuildNamedPatches(Mesh, *Contract, ModRoot, SlotPatch, SocketPatch, bOnlyNamed, Error)) << Utf8(Error);
	ASSERT_NE(SocketPatch, nullptr);
	// The published "Top" is not repeated in the patch; only "Grip" is new.
	ASSERT_EQ(SocketPatch->AddedSockets.Num(), 1);
	EXPECT_EQ(SocketPatch->AddedSockets[0].SocketName, FName(TEXT("Grip")));
	EXPECT_EQ(Utf8(SocketPatch->GetName()), Utf8(NamedPatchName(TEXT("DA_SocketPatch_"), Mesh)));
	EXPECT_TRUE(bOnlyNamed);

	// Stands for a change outside the sockets: the record names a field the mesh does not have,
	// and that counts as a difference.
	FQuorvelAssetFieldInfo& Other = Record.Fields.AddDefaulted_GetRef();
	Other.Path = TEXT("NotThere");
	ASSERT_TRUE(BuildNamedPatches(Mesh, *Contract, ModRoot, SlotPatch, SocketPatch, bOnlyNamed, Error)) << Utf8(Error);
	EXPECT_FALSE(bOnlyNamed) << "another field differs too";
	// The odd field record is still there, but on an asset that is not editable it no longer
	// affects the answer.
	Record.bEditable = false;
	ASSERT_TRUE(BuildNamedPatches(Mesh, *Contract, ModRoot, SlotPatch, SocketPatch, bOnlyNamed, Error)) << Utf8(Error);
	EXPECT_TRUE(bOnlyNamed) << "a read-only asset can only have changed its named state";
}

namespace
{
	// The host the name is made for goes with the test, so a later test may make it again.
	class QuorvelNamedPatchName : public testing::Test
	{
	protected:
		void TearDown() override
		{
			DiscardTestPackagesUnder(TEXT("/Game/Named/"));
			CollectGarbage();
		}
	};
}

TEST_F(QuorvelNamedPatchName, IsTheCrcOfTheHostPath)
{
	UObject* Host = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/Named/SM_Crc")), TEXT("SM_Crc"));
	// CRC-32 of "/Game/Named/SM_Crc.SM_Crc", each UTF-16 unit fed as four bytes, computed apart.
	uint32 Crc = 0xFFFFFFFFu;
	// A character is widened to 32 bits and fed low byte first, so "G" (0x47) goes in as 47 00 00
	// 00. The loop leaves out the string's terminator.
	for (const TCHAR Char : FString(TEXT("/Game/Named/SM_Crc.SM_Crc")))
	{
		for (int32 Shift = 0; Shift < 32; Shift += 8)
		{
			Crc ^= (static_cast<uint32>(Char) >> Shift) & 0xFFu;
			for (int32 Bit = 0; Bit < 8; ++Bit)
			{
				// The subtraction gives a mask of all ones when the low bit is set and zero
				// otherwise, so the polynomial is applied without a branch.
				Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1u)));
			}
		}
	}
	// The final inversion belongs to CRC-32. The format pads to eight lower-case digits, so 0x1a2b
	// would be written as 00001a2b.
	EXPECT_EQ(Utf8(NamedPatchName(TEXT("DA_SocketPatch_"), Host)), Utf8(FString::Printf(TEXT("DA_SocketPatch_%08x"), ~Crc)));
}
