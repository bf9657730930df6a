/*
 * Saves or loads a mesh as three counted arrays, using one code path for both directions; their
 * order is the stored layout.
 */
#include "MeshDescription.h"

#include "UObject/ObjectSourceData.h"

namespace
{
	template <typename T, typename FunctorType>
	void SerializeArray(FArchive& Ar, TArray<T>& Items, FunctorType&& SerializeItem)
	{
		int32 Count = Items.Num();
		Ar << Count;
		if (Ar.IsLoading())
		{
			// The loaded count is checked before SetNum allocates; when it is refused the array
			// stays as it was.
			if (!FObjectSourceData::HasRoomFor(Ar, Count, 1))
			{
				return;
			}
			Items.SetNum(Count);
		}
		for (T& Item : Items)
		{
			SerializeItem(Item);
		}
	}
}

void FMeshDescription::Serialize(FArchive& Ar)
{
	SerializeArray(Ar, VertexPositions, [&Ar](FVector& Position) { Ar << Position.X << Position.Y << Position.Z; });
	SerializeArray(Ar, TriangleVertexIndices, [&Ar](int32& Index) { Ar << Index; });
	SerializeArray(Ar, TrianglePolygonGroups, [&Ar](FName& Group) { Ar << Group; });
}
