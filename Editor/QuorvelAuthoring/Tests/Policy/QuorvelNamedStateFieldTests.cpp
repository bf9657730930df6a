#include "Policy/QuorvelPolicySnapshot.h"

#include "Animation/Skeleton.h"
#include "Engine/DataTable.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshSocket.h"
#include "Materials/MaterialInterface.h"

#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

namespace
{
	template <typename T>
	T* MakeNamedStateAsset(const TCHAR* Name)
	{
		static int32 Counter = 0;
		UPackage* Package = CreatePackage(*FString::Printf(TEXT("/Game/NamedState/%s_%d"), Name, ++Counter));
		return NewObject<T>(Package, FName(Name), RF_Public | RF_Standalone);
	}
}

// Which record paths of an asset are its sockets or slot groups: the socket list, its baseline
// record and the fields of a socket object directly inside a socket-capable asset.
TEST(QuorvelNamedStateField, SocketsAndSlotGroupsOfTheirAssetsOnly)
{
	UStaticMesh* Mesh = MakeNamedStateAsset<UStaticMesh>(TEXT("SM_Named"));
	Mesh->AddSocket(NewObject<UStaticMeshSocket>(Mesh, TEXT("Grip")));
	// A socket whose name holds a "." and one nested in another object are judged by their names
	// as the path spells them.
	Mesh->AddSocket(NewObject<UStaticMeshSocket>(Mesh, TEXT("Left.Hand")));
	UMaterial* Other = NewObject<UMaterial>(Mesh, TEXT("Lid"));
	NewObject<UStaticMeshSocket>(Other, TEXT("Nested"));
	USkeleton* Skeleton = MakeNamedStateAsset<USkeleton>(TEXT("SK_Named"));
	UDataTable* Table = MakeNamedStateAsset<UDataTable>(TEXT("DT_Named"));
	NewObject<UStaticMeshSocket>(Table, TEXT("Grip"));

	struct FCase
	{
		UObject* Object;
		const TCHAR* Path;
		bool bNamedState;
	};
	const FCase Cases[] = {
		{Mesh, TEXT("Sockets"), true},
		{Mesh, TEXT("$sockets"), true},
		{Mesh, TEXT("Objects.Grip.RelativeLocation"), true},
		{Mesh, TEXT("objects.GRIP.Tag"), true},
		{Mesh, TEXT("Objects.Left.Hand.RelativeScale"), true},
		{Mesh, TEXT("Objects.Grip"), false},
		{Mesh, TEXT("Objects.Gri.Tag"), false},
		{Mesh, TEXT("Objects.Lid.Opacity"), false},
		{Mesh, TEXT("Objects.Lid.Nested.Tag"), false},
		{Mesh, TEXT("Objects.NeverMadeName.Tag"), false},
		{Mesh, TEXT("SlotGroups"), false},
		{Mesh, TEXT("LightMapResolution"), false},
		{Skeleton, TEXT("SlotGroups"), true},
		{Skeleton, TEXT("Sockets"), true},
		{Table, TEXT("Sockets"), false},
		{Table, TEXT("Objects.Grip.Tag"), false},
		{nullptr, TEXT("Sockets"), false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(QuorvelAssetPolicy::IsNamedStateField(Case.Path, Case.Object), Case.bNamedState) << TCHAR_TO_UTF8(Case.Path);
	}
	// The whole path counts, also past an embedded zero character.
	FString Padded = TEXT("Sockets");
	Padded.AppendChar(TCHAR(0));
	Padded += TEXT("x");
	EXPECT_FALSE(QuorvelAssetPolicy::IsNamedStateField(Padded, Mesh));
}
