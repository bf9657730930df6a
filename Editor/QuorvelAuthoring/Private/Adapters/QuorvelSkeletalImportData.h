#pragma once

#include "CoreMinimal.h"

class FArchive;
struct FSkeletalMeshImportData;

namespace QuorvelAssetAdapters
{
	// Writes the members of one LOD's imported data that make its geometry, in a fixed order:
	// points, wedges, faces, influences, the point map, counts and flags, morph target and profile
	// names, the morph targets and alternate influences (each written the same way) and the
	// modified-point sets, each set sorted. Materials, reference bones and pose flags are captured
	// elsewhere and are not written.
	void SerializeSkeletalImportData(FArchive& Ar, FSkeletalMeshImportData& Data);
}
