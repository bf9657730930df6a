/*
 * Answers socket lookups for a skeletal mesh and keeps each LOD's imported source data, including
 * how that data is saved with the package. Sockets come from the mesh and then its skeleton, with
 * the mesh winning on equal names. FindSocket scans that combined list until RebuildSocketMap has
 * run and from then on reads just the map, so socket changes made later need another rebuild. The
 * serializers at the end use the same functions for saving and loading.
 */
#include "Engine/SkeletalMesh.h"
#include "Serialization/Archive.h"
#include "UObject/ObjectSourceData.h"


#include "UObject/UnrealType.h"

void USkeletalMesh::PostLoad()
{
	Super::PostLoad();
	RefSkeleton.EmptyIfMalformed(GetPathName());
}

void USkeletalMesh::AddSocket(USkeletalMeshSocket* InSocket)
{
	if (InSocket)
	{
		Sockets.Add(InSocket);
	}
}

// Mesh sockets come first, so callers that take the first match prefer them. Skeleton sockets are
// compared with the first MeshOnly entries alone: mesh A, B and skeleton B, C give A, B, C.
TArray<USkeletalMeshSocket*> USkeletalMesh::GetActiveSocketList() const
{
	TArray<USkeletalMeshSocket*> Active;
	for (USkeletalMeshSocket* Socket : Sockets)
	{
		if (Socket)
		{
			Active.Add(Socket);
		}
	}
	if (!Skeleton)
	{
		return Active;
	}
	const int32 MeshOnly = Active.Num();
	for (USkeletalMeshSocket* Socket : Skeleton->Sockets)
	{
		bool bHidden = false;
		for (int32 Index = 0; Socket && Index < MeshOnly; ++Index)
		{
			bHidden |= Active[Index]->SocketName == Socket->SocketName;
		}
		if (Socket && !bHidden)
		{
			Active.Add(Socket);
		}
	}
	return Active;
}

void USkeletalMesh::RebuildSocketMap()
{
	SocketMap.Empty();
	for (USkeletalMeshSocket* Socket : GetActiveSocketList())
	{
		if (!Socket->SocketName.IsNone() && !SocketMap.Contains(Socket->SocketName))
		{
			SocketMap.Add(Socket->SocketName, Socket);
		}
	}
	// Set even when the map is empty, so that FindSocket then answers null without scanning.
	bSocketMapBuilt = true;
}

USkeletalMeshSocket* USkeletalMesh::FindSocket(FName InSocketName) const
{
	if (InSocketName.IsNone())
	{
		return nullptr;
	}
	if (bSocketMapBuilt)
	{
		// The map holds weak pointers, so a destroyed socket gives null.
		const TWeakObjectPtr<USkeletalMeshSocket>* Found = SocketMap.Find(InSocketName);
		return Found ? Found->Get() : nullptr;
	}
	for (USkeletalMeshSocket* Socket : GetActiveSocketList())
	{
		if (Socket->SocketName == InSocketName)
		{
			return Socket;
		}
	}
	return nullptr;
}

void USkeletalMesh::SetLODImportedData(int32 LodIndex, const FSkeletalMeshImportData& Data)
{
	checkf(LodIndex >= 0, TEXT("USkeletalMesh::SetLODImportedData may only be called with a LOD index of at least 0"));
	if (LodIndex >= LODImportData.Num())
	{
		// Fills any gap with default data: index 2 on an empty array gives three entries, of which
		// 0 and 1 stay default.
		LODImportData.SetNum(LodIndex + 1);
	}
	LODImportData[LodIndex] = Data;
}

void USkeletalMesh::LoadLODImportedData(int32 LodIndex, FSkeletalMeshImportData& OutData) const
{
	OutData = LODImportData.IsValidIndex(LodIndex) ? LODImportData[LodIndex] : FSkeletalMeshImportData();
}

namespace
{
	// Loads or saves a count and then the items. MinItemSize is a lower bound on an item's stored
	// bytes, such as 4 for an empty string's length; HasRoomFor gets it to judge a loaded count
	// before the array is sized.
	template <typename T, typename FunctorType>
	void SerializeItems(FArchive& Ar, TArray<T>& Items, int64 MinItemSize, FunctorType&& SerializeItem)
	{
		int32 Count = Items.Num();
		Ar << Count;
		if (Ar.IsLoading())
		{
			if (!FObjectSourceData::HasRoomFor(Ar, Count, MinItemSize))
			{
				return;
			}
			Items.SetNum(Count);
		}
		for (int32 Index = 0; Index < Count && !Ar.IsError(); ++Index)
		{
			SerializeItem(Items[Index]);
		}
	}

	// Stored as a length and UTF-8 bytes without a terminator; the length counts bytes, so a
	// single é has length 2.
	void SerializeString(FArchive& Ar, FString& Text)
	{
		FTCHARToUTF8 Utf8(*Text, Text.Len());
		int32 Length = Utf8.Length();
		Ar << Length;
		if (!Ar.IsLoading())
		{
			Ar.Serialize(const_cast<ANSICHAR*>(Utf8.Get()), Length);
			return;
		}
		if (!FObjectSourceData::HasRoomFor(Ar, Length, 1))
		{
			return;
		}
		TArray<ANSICHAR> Bytes;
		Bytes.SetNumZeroed(Length);
		Ar.Serialize(Bytes.GetData(), Length);
		const FUTF8ToTCHAR Converted(Bytes.GetData(), Length);
		Text = FString(Converted.Length(), Converted.Get());
	}

	void SerializeFlag(FArchive& Ar, bool& bFlag)
	{
		uint8 Value = bFlag ? 1 : 0;
		Ar << Value;
		bFlag = Value != 0;
	}

	// Every member of one LOD's imported data, nested morph targets and alternate influences
	// included; nesting is bounded, as no importer nests deeper than one level.
	void SerializeImportData(FArchive& Ar, FSkeletalMeshImportData& Data, int32 Depth)
	{
		// The LOD itself is depth 0, so four nested levels pass and the fifth puts the archive in
		// error, which also stops the item loops.
		if (Depth > 4)
		{
			Ar.SetError();
			return;
		}
		// The order of these calls is the stored format, for saving and loading alike, so moving
		// or adding one changes how existing data is read.
		SerializeItems(Ar, Data.Points, 24, [&Ar](FVector& Point) { Ar << Point.X << Point.Y << Point.Z; });
		SerializeItems(Ar, Data.Wedges, 13, [&Ar](FSkeletalMeshImportData::FVertex& Wedge) { Ar << Wedge.VertexIndex << Wedge.U << Wedge.V << Wedge.MatIndex; });
		SerializeItems(Ar, Data.Faces, 14, [&Ar](FSkeletalMeshImportData::FTriangle& Face)
			{ Ar << Face.WedgeIndex[0] << Face.WedgeIndex[1] << Face.WedgeIndex[2] << Face.MatIndex << Face.SmoothingGroups; });
		SerializeItems(Ar, Data.Influences, 12, [&Ar](FSkeletalMeshImportData::FRawBoneInfluence& Influence)
			{ Ar << Influence.Weight << Influence.VertexIndex << Influence.BoneIndex; });
		SerializeItems(Ar, Data.PointToRawMap, 4, [&Ar](int32& Index) { Ar << Index; });
		Ar << Data.NumTexCoords << Data.MaxMaterialIndex;
		SerializeFlag(Ar, Data.bHasVertexColors);
		SerializeFlag(Ar, Data.bHasNormals);
		SerializeFlag(Ar, Data.bHasTangents);
		SerializeItems(Ar, Data.MorphTargetNames, 4, [&Ar](FString& Name) { SerializeString(Ar, Name); });
		SerializeItems(Ar, Data.AlternateInfluenceProfileNames, 4, [&Ar](FString& Name) { SerializeString(Ar, Name); });
		SerializeItems(Ar, Data.MorphTargets, 4, [&Ar, Depth](FSkeletalMeshImportData& Target) { SerializeImportData(Ar, Target, Depth + 1); });
		SerializeItems(Ar, Data.MorphTargetModifiedPoints, 4, [&Ar](TSet<uint32>& Points)
			{
				// Sorted, so equal sets give equal bytes whatever their internal order.
				TArray<uint32> Sorted = Points.Array();
				Sorted.Sort();
				SerializeItems(Ar, Sorted, 4, [&Ar](uint32& Point) { Ar << Point; });
				if (Ar.IsLoading())
				{
					Points = TSet<uint32>(Sorted);
				}
			});
		SerializeItems(Ar, Data.AlternateInfluences, 4, [&Ar, Depth](FSkeletalMeshImportData& Influence) { SerializeImportData(Ar, Influence, Depth + 1); });
		SerializeItems(Ar, Data.Materials, 4, [&Ar](FSkeletalMeshImportData::FMaterial& Material) { SerializeString(Ar, Material.MaterialImportName); });
		SerializeItems(Ar, Data.RefBonesBinary, 8, [&Ar](FSkeletalMeshImportData::FBone& Bone) { SerializeString(Ar, Bone.Name); Ar << Bone.ParentIndex; });
		SerializeFlag(Ar, Data.bDiffPose);
		SerializeFlag(Ar, Data.bUseT0AsRefPose);
	}

	// The LODs' imported data is the mesh's source and travels with its package.
	void SerializeLodImportData(UObject& Object, FArchive& Ar)
	{
		USkeletalMesh& Mesh = static_cast<USkeletalMesh&>(Object);
		int32 Count = Mesh.GetLODNum();
		if (Ar.IsSaving() && Count == 0)
		{
			return;
		}
		Ar << Count;
		if (Ar.IsLoading() && !FObjectSourceData::HasRoomFor(Ar, Count, 4))
		{
			return;
		}
		for (int32 Lod = 0; Lod < Count && !Ar.IsError(); ++Lod)
		{
			FSkeletalMeshImportData Data;
			if (Ar.IsSaving())
			{
				Mesh.LoadLODImportedData(Lod, Data);
			}
			SerializeImportData(Ar, Data, 0);
			// A LOD whose read failed is not stored; those read before it stay in the mesh.
			if (Ar.IsLoading() && !Ar.IsError())
			{
				Mesh.SetLODImportedData(Lod, Data);
			}
		}
	}

	// The comma expression runs Register while statics are initialised; the bool itself is just
	// true.
	const bool bLodImportDataRegistered = (FObjectSourceData::Register(TEXT("/Script/Engine.SkeletalMesh"), &SerializeLodImportData), true);
}
