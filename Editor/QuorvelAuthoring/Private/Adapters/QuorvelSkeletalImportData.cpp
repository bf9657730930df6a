/*
 * Writes skeletal mesh import data to an archive as one repeatable byte sequence, so equal
 * geometry gives equal bytes. Every list goes through WriteArray, and nested morph targets and
 * alternate influences go back through the same function. The order of the writes is the format:
 * moving one changes the bytes for the same data.
 */
#include "Adapters/QuorvelSkeletalImportData.h"

#include "Rendering/SkeletalMeshImportData.h"
#include "Serialization/ArchiveUObject.h"

namespace
{
	// The count goes first, so neighbouring lists cannot run into each other. Items is never
	// resized from it, so the archive must be a writing one.
	template <typename T, typename FunctorType>
	void WriteArray(FArchive& Ar, TArray<T>& Items, FunctorType&& WriteItem)
	{
		int32 Count = Items.Num();
		Ar << Count;
		for (T& Item : Items)
		{
			WriteItem(Item);
		}
	}

	void WriteBool(FArchive& Ar, bool bValue)
	{
		// The archive's boolean form: 32 bits.
		uint32 Value = bValue ? 1u : 0u;
		Ar << Value;
	}

	// The length counts UTF-8 bytes, not characters, and no terminator is written: "é" is written
	// as 2 and two bytes.
	void WriteString(FArchive& Ar, FString& Text)
	{
		const FTCHARToUTF8 Utf8(*Text, Text.Len());
		int32 Length = Utf8.Length();
		Ar << Length;
		Ar.Serialize(const_cast<ANSICHAR*>(Utf8.Get()), Length);
	}
}

void QuorvelAssetAdapters::SerializeSkeletalImportData(FArchive& Ar, FSkeletalMeshImportData& Data)
{
	WriteArray(Ar, Data.Points, [&Ar](FVector& Point) { Ar << Point.X << Point.Y << Point.Z; });
	WriteArray(Ar, Data.Wedges, [&Ar](FSkeletalMeshImportData::FVertex& Wedge) { Ar << Wedge.VertexIndex << Wedge.U << Wedge.V << Wedge.MatIndex; });
	WriteArray(Ar, Data.Faces, [&Ar](FSkeletalMeshImportData::FTriangle& Face)
		{ Ar << Face.WedgeIndex[0] << Face.WedgeIndex[1] << Face.WedgeIndex[2] << Face.MatIndex << Face.SmoothingGroups; });
	WriteArray(Ar, Data.Influences, [&Ar](FSkeletalMeshImportData::FRawBoneInfluence& Influence)
		{ Ar << Influence.Weight << Influence.VertexIndex << Influence.BoneIndex; });
	WriteArray(Ar, Data.PointToRawMap, [&Ar](int32& Index) { Ar << Index; });
	Ar << Data.NumTexCoords << Data.MaxMaterialIndex;
	WriteBool(Ar, Data.bHasVertexColors);
	WriteBool(Ar, Data.bHasNormals);
	WriteBool(Ar, Data.bHasTangents);
	WriteArray(Ar, Data.MorphTargetNames, [&Ar](FString& Name) { WriteString(Ar, Name); });
	WriteArray(Ar, Data.AlternateInfluenceProfileNames, [&Ar](FString& Name) { WriteString(Ar, Name); });
	// The recursion ends at data whose own morph targets and alternate influences are empty; those
	// lists write just a zero count.
	WriteArray(Ar, Data.MorphTargets, [&Ar](FSkeletalMeshImportData& Target) { SerializeSkeletalImportData(Ar, Target); });
	// A modified-point set has no order of its own: it is written sorted.
	WriteArray(Ar, Data.MorphTargetModifiedPoints, [&Ar](TSet<uint32>& Points)
		{
			// Sorts a copy and leaves the set as it was: points 7 and 2 are written as 2, 2, 7,
			// the first being the count.
			TArray<uint32> Sorted = Points.Array();
			Sorted.Sort();
			WriteArray(Ar, Sorted, [&Ar](uint32& Point) { Ar << Point; });
		});
	WriteArray(Ar, Data.AlternateInfluences, [&Ar](FSkeletalMeshImportData& Influence) { SerializeSkeletalImportData(Ar, Influence); });
}
