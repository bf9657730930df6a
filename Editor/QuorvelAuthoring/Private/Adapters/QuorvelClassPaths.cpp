#include "Adapters/QuorvelClassPaths.h"

#include "UObject/Class.h"
#include "UObject/Object.h"

bool QuorvelAssetAdapters::IsPath(const UStruct* Struct, const TCHAR* Path)
{
	return Struct != nullptr && Struct->GetPathName().Equals(Path, ESearchCase::IgnoreCase);
}

bool QuorvelAssetAdapters::DerivesFromPath(const UStruct* Struct, const TCHAR* Path)
{
	for (; Struct != nullptr; Struct = Struct->GetSuperStruct())
	{
		if (IsPath(Struct, Path))
		{
			return true;
		}
	}
	return false;
}

bool QuorvelAssetAdapters::IsInstanceOfPath(const UObject* Object, const TCHAR* Path)
{
	return Object != nullptr && DerivesFromPath(Object->GetClass(), Path);
}
