#pragma once

#include "CoreMinimal.h"
#include "Math/Vector.h"
#include "Serialization/ArchiveUObject.h"

// The editable source geometry of one mesh LOD: vertex positions, triangles as vertex index
// triples, and the material slot of each triangle. Its binary form is its identity: equal content
// writes equal bytes.
struct ENGINE_API FMeshDescription
{
	TArray<FVector> VertexPositions;
	TArray<int32> TriangleVertexIndices;
	TArray<FName> TrianglePolygonGroups;

	// Writes (or reads) the description; a failing archive reports the error.
	void Serialize(FArchive& Ar);
};
