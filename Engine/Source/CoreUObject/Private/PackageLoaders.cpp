/*
 * Treats a non-empty loaded path as a package's tie to its file, and clears it for one object's
 * outermost package or, given null, for the packages iterated.
 */
#include "UObject/PackageLoaders.h"

#include "UObject/Package.h"
#include "UObject/UObjectIterator.h"

namespace
{
	void Detach(UPackage* Package)
	{
		if (Package != nullptr && !Package->GetLoadedPath().IsEmpty())
		{
			Package->SetLoadedPath(FString());
		}
	}
}

void ResetLoaders(UObject* InOuter)
{
	if (InOuter != nullptr)
	{
		Detach(InOuter->GetOutermost());
		return;
	}
	for (TObjectIterator<UPackage> It; It; ++It)
	{
		Detach(*It);
	}
}

bool IsAttachedToFile(const UPackage* Package)
{
	return Package != nullptr && !Package->GetLoadedPath().IsEmpty();
}
