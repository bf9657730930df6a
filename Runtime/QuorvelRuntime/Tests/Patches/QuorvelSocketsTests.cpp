/*
 * Checks the QuorvelSockets functions that read, compare, write out and edit the sockets of static
 * meshes, skeletons and skeletal meshes, on objects made in memory. The Socket helper builds a
 * definition, Add puts it on an owner, and Read, ReadNames or Baseline brings it back to be
 * compared through Names or Equal. The output arrays are reused from call to call, so several
 * expectations also prove that old content is replaced. The tests share no objects with each
 * other.
 */
#include "QuorvelNames.h"
#include "QuorvelSocketPatch.h"

#include "QuorvelTestSupport.h"

#include "Animation/Skeleton.h"
#include "Engine/DataAsset.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/SkeletalMeshSocket.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshSocket.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

namespace
{
	// Sets both names to the same text and leaves tag, transform and flag at the struct's
	// defaults. Without a bone the definition carries NAME_None, which suits static-mesh sockets.
	FQuorvelSocketDefinition Socket(const TCHAR* Name, const TCHAR* Bone = nullptr)
	{
		FQuorvelSocketDefinition Definition;
		Definition.OriginalName = Definition.SocketName = Name;
		Definition.BoneName = Bone ? FName(Bone) : NAME_None;
		return Definition;
	}

	// Keeps the input order, so a comparison with an expected list tests the sorting as well as
	// the content. FName equality ignores case, so a difference in letter case alone goes
	// unnoticed here.
	TArray<FName> Names(const TArray<FQuorvelSocketDefinition>& Sockets)
	{
		TArray<FName> Result;
		for (const FQuorvelSocketDefinition& Definition : Sockets)
		{
			Result.Add(Definition.SocketName);
		}
		return Result;
	}
}

TEST(QuorvelSockets, ReadsEachKindOfOwnerSortedByName)
{
	UStaticMesh* Static = NewObject<UStaticMesh>();
	USkeleton* Skeleton = NewObject<USkeleton>();
	USkeletalMesh* Mesh = NewObject<USkeletalMesh>();
	// The mesh is tied to the skeleton so that the later read of the mesh can show that the
	// skeleton's sockets do not appear in its own list.
	Mesh->SetSkeleton(Skeleton);
	EXPECT_FALSE(QuorvelSockets::Supports(nullptr));
	EXPECT_FALSE(QuorvelSockets::Supports(NewObject<UQuorvelNameMap>()));
	EXPECT_TRUE(QuorvelSockets::Supports(Static) && QuorvelSockets::Supports(Skeleton) && QuorvelSockets::Supports(Mesh));

	// The names go in as Zeta, alpha, Beta. A case-sensitive sort would give Beta, Zeta, alpha, so
	// the expected alpha, Beta, Zeta needs one that ignores case.
	FQuorvelSocketDefinition Lid = Socket(TEXT("Zeta"), TEXT("ignored"));
	Lid.Tag = TEXT("Top");
	QuorvelSockets::Add(Static, Lid);
	QuorvelSockets::Add(Static, Socket(TEXT("alpha")));
	// An empty slot in the middle of the array must be skipped: four entries give three
	// definitions.
	Static->Sockets.Add(nullptr);
	QuorvelSockets::Add(Static, Socket(TEXT("Beta")));
	TArray<FQuorvelSocketDefinition> Read;
	QuorvelSockets::Read(Static, Read);
	EXPECT_EQ(Names(Read), TArray<FName>({TEXT("alpha"), TEXT("Beta"), TEXT("Zeta")}));
	EXPECT_EQ(Read[2].BoneName, NAME_None) << "a static-mesh socket has no bone";
	EXPECT_TRUE(Read[2].bForceAlwaysAnimated);
	EXPECT_EQ(Read[2].Tag, TEXT("Top"));
	// Starts with a leftover entry, so the comparison fails if ReadNames appends instead of
	// replacing.
	TArray<FName> ReadNames{TEXT("stale")};
	QuorvelSockets::ReadNames(Static, ReadNames);
	EXPECT_EQ(ReadNames, Names(Read)) << "the names alone, in the same order";

	// The reverse of the static-mesh case: bone and flag must survive on a skeleton, while the tag
	// is lost.
	FQuorvelSocketDefinition Hand = Socket(TEXT("Hand"), TEXT("hand_r"));
	Hand.Tag = TEXT("dropped");
	Hand.bForceAlwaysAnimated = false;
	QuorvelSockets::Add(Skeleton, Hand);
	// Read still holds the three static-mesh definitions here, so a count of zero also shows that
	// an owner without sockets clears the array.
	QuorvelSockets::Read(Mesh, Read);
	EXPECT_EQ(Read.Num(), 0) << "a mesh's sockets are its mesh-only list";
	QuorvelSockets::Read(Skeleton, Read);
	ASSERT_EQ(Read.Num(), 1);
	EXPECT_EQ(Read[0].BoneName, FName(TEXT("hand_r")));
	EXPECT_FALSE(Read[0].bForceAlwaysAnimated);
	EXPECT_EQ(Read[0].Tag, FString()) << "a skeletal-mesh socket has no tag";
	QuorvelSockets::ReadNames(Skeleton, ReadNames);
	EXPECT_EQ(ReadNames, TArray<FName>({TEXT("Hand")}));
	QuorvelSockets::ReadNames(Mesh, ReadNames);
	EXPECT_EQ(ReadNames.Num(), 0);
	QuorvelSockets::ReadNames(NewObject<UQuorvelNameMap>(), ReadNames);
	EXPECT_EQ(ReadNames.Num(), 0);
}

TEST(QuorvelSockets, BaselineRoundTripsAndRefusesOtherShapes)
{
	UStaticMesh* Empty = NewObject<UStaticMesh>();
	EXPECT_EQ(QuorvelSockets::Baseline(Empty), TEXT("[]"));
	TArray<FQuorvelSocketDefinition> Read;
	EXPECT_TRUE(QuorvelSockets::ReadBaseline(TEXT("[]"), Read));
	EXPECT_EQ(Read.Num(), 0);

	USkeleton* Skeleton = NewObject<USkeleton>();
	FQuorvelSocketDefinition Odd = Socket(TEXT("Odd"), TEXT("spine"));
	// These values are hard to carry through text: 0.1 has no exact binary form and 1e-7 would
	// become zero at six decimals. Equal compares locations exactly, so the baseline must write
	// enough digits to restore each one.
	Odd.RelativeLocation = FVector(0.1, -2.5, 1e-7);
	Odd.RelativeRotation = FRotator(10.0, 270.0, -0.0);
	Odd.RelativeScale = FVector(2.0, 1.0, 0.5);
	QuorvelSockets::Add(Skeleton, Odd);
	QuorvelSockets::Add(Skeleton, Socket(TEXT("Back"), TEXT("spine")));
	TArray<FQuorvelSocketDefinition> Current;
	QuorvelSockets::Read(Skeleton, Current);
	const FString Text = QuorvelSockets::Baseline(Skeleton);
	// Back was added after Odd yet comes first, because the text follows the sorted order. Line
	// ends and tabs are part of the expected layout.
	EXPECT_TRUE(Text.StartsWith(TEXT("[\r\n\t{\r\n\t\t\"originalName\": \"Back\""))) << ToDisplay(Text);
	ASSERT_TRUE(QuorvelSockets::ReadBaseline(Text, Read));
	ASSERT_EQ(Read.Num(), Current.Num());
	// Both arrays are sorted the same way, so entries with the same index belong together.
	for (int32 Index = 0; Index < Read.Num(); ++Index)
	{
		EXPECT_TRUE(QuorvelSockets::Equal(Read[Index], Current[Index])) << Index;
	}

	FString Many = TEXT("[");
	for (int32 Index = 0; Index < 4097; ++Index)
	{
		Many += Index ? TEXT(",{}") : TEXT("{}");
	}
	// Many holds 4097 empty objects and is refused. Chopping its last three characters, ",{}",
	// leaves 4096, the largest count accepted. These entries also show that no field is required.
	EXPECT_FALSE(QuorvelSockets::ReadBaseline(Many + TEXT("]"), Read));
	EXPECT_TRUE(QuorvelSockets::ReadBaseline(Many.LeftChop(3) + TEXT("]"), Read));
	EXPECT_EQ(Read.Num(), 4096);
	for (const TCHAR* Bad : {TEXT("{}"), TEXT("[1]"), TEXT("[\"a\"]"), TEXT("[{}"), TEXT("")})
	{
		EXPECT_FALSE(QuorvelSockets::ReadBaseline(Bad, Read)) << ToDisplay(Bad);
	}
}

TEST(QuorvelSockets, ReadBaselineRefusesANameLongerThanAnyName)
{
	// A corrupt game definition may publish any text: a socket, bone or original name of 1024 units
	// is refused, 1023 units read.
	for (const TCHAR* Field : {TEXT("socketName"), TEXT("boneName"), TEXT("originalName")})
	{
		for (const int32 Length : {1023, 1024, 1100})
		{
			// Each entry carries a single field, so a refusal can only be due to the length of
			// that one name.
			const FString Text = FString::Printf(TEXT("[{\"%s\": \"%s\"}]"), Field, *FString::ChrN(Length, TEXT('b')));
			TArray<FQuorvelSocketDefinition> Read;
			EXPECT_EQ(QuorvelSockets::ReadBaseline(Text, Read), Length < 1024) << ToDisplay(Field) << " " << Length;
			EXPECT_EQ(Read.Num(), Length < 1024 ? 1 : 0) << ToDisplay(Field) << " " << Length;
		}
	}
}

TEST(QuorvelSockets, EqualityComparesRotationsModulo360AndEverythingElseExactly)
{
	struct FCase
	{
		const char* Name;
		// Edits one field of a copy of Base, so each case shows how that field alone affects
		// equality.
		TFunction<void(FQuorvelSocketDefinition&)> Change;
		bool bEqual;
	};
	// Yaw -90 and 270 are 360 degrees apart and count as equal; -90 and 90 are 180 apart and do
	// not. Names and tags are compared without regard to case, an FName's number does count, and
	// the original name is not compared at all.
	const FCase Cases[] = {
		{"same", [](FQuorvelSocketDefinition&) {}, true},
		{"pitch 0 and 360", [](FQuorvelSocketDefinition& S) { S.RelativeRotation.Pitch = 360.0; }, true},
		{"yaw -90 and 270", [](FQuorvelSocketDefinition& S) { S.RelativeRotation.Yaw = 270.0; }, true},
		{"yaw -90 and 90", [](FQuorvelSocketDefinition& S) { S.RelativeRotation.Yaw = 90.0; }, false},
		{"location 1.0000001", [](FQuorvelSocketDefinition& S) { S.RelativeLocation.X = 1.0000001; }, false},
		{"scale", [](FQuorvelSocketDefinition& S) { S.RelativeScale.Z = 1.5; }, false},
		{"tag case", [](FQuorvelSocketDefinition& S) { S.Tag = TEXT("GRIP"); }, true},
		{"tag", [](FQuorvelSocketDefinition& S) { S.Tag = TEXT("Other"); }, false},
		{"original name", [](FQuorvelSocketDefinition& S) { S.OriginalName = TEXT("Typed"); }, true},
		{"name case", [](FQuorvelSocketDefinition& S) { S.SocketName = TEXT("HAND"); }, true},
		{"name number", [](FQuorvelSocketDefinition& S) { S.SocketName = FName(TEXT("Hand"), 2); }, false},
		{"bone", [](FQuorvelSocketDefinition& S) { S.BoneName = TEXT("spine"); }, false},
		{"flag", [](FQuorvelSocketDefinition& S) { S.bForceAlwaysAnimated = false; }, false},
	};
	FQuorvelSocketDefinition Base = Socket(TEXT("Hand"), TEXT("hand_r"));
	Base.RelativeLocation.X = 1.0;
	Base.RelativeRotation.Yaw = -90.0;
	Base.Tag = TEXT("Grip");
	for (const FCase& Case : Cases)
	{
		FQuorvelSocketDefinition Other = Base;
		Case.Change(Other);
		EXPECT_EQ(QuorvelSockets::Equal(Base, Other), Case.bEqual) << Case.Name;
	}
}

TEST(QuorvelSockets, AddRemoveAndRefreshChangeOnlyTheLoadedObject)
{
	USkeleton* Skeleton = NewObject<USkeleton>();
	USkeletalMesh* Mesh = NewObject<USkeletalMesh>();
	Mesh->SetSkeleton(Skeleton);
	// Builds the mesh's map while the skeleton is still empty, so the lookup after Add misses
	// until the map is built again.
	Mesh->RebuildSocketMap();
	UQuorvelNameMap* NotAMesh = NewObject<UQuorvelNameMap>();
	EXPECT_EQ(QuorvelSockets::Add(NotAMesh, Socket(TEXT("Grip"))), nullptr);
	EXPECT_EQ(QuorvelSockets::Add(nullptr, Socket(TEXT("Grip"))), nullptr);

	USkeletalMeshSocket* Added = Cast<USkeletalMeshSocket>(QuorvelSockets::Add(Skeleton, Socket(TEXT("Grip"), TEXT("hand_r"))));
	ASSERT_NE(Added, nullptr);
	EXPECT_EQ(Added->GetOuter(), Skeleton);
	EXPECT_EQ(Mesh->FindSocket(TEXT("Grip")), nullptr) << "the mesh reads its socket map until a refresh";
	// The call names the skeleton but the mesh's lookup changes, so Refresh has to reach the
	// meshes that use that skeleton.
	QuorvelSockets::Refresh(Skeleton);
	EXPECT_EQ(Mesh->FindSocket(TEXT("Grip")), Added);

	// As an FName, grip equals the Grip already present, and Add accepts the duplicate. Removing
	// an absent name leaves all three sockets; removing GRIP takes out both matches and leaves
	// only Keep.
	QuorvelSockets::Add(Skeleton, Socket(TEXT("grip"), TEXT("hand_l")));
	QuorvelSockets::Add(Skeleton, Socket(TEXT("Keep"), TEXT("hand_l")));
	QuorvelSockets::Remove(Skeleton, TEXT("Absent"));
	EXPECT_EQ(Skeleton->Sockets.Num(), 3);
	QuorvelSockets::Remove(Skeleton, TEXT("GRIP"));
	ASSERT_EQ(Skeleton->Sockets.Num(), 1);
	EXPECT_EQ(Skeleton->Sockets[0]->SocketName, FName(TEXT("Keep")));
	EXPECT_EQ(Mesh->FindSocket(TEXT("Grip")), nullptr) << "Remove refreshes";
	// A null owner must be tolerated by both calls; the test passes here simply by returning.
	QuorvelSockets::Remove(nullptr, TEXT("Keep"));
	QuorvelSockets::Refresh(nullptr);
}
