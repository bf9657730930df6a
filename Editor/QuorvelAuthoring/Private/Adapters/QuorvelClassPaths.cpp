#include "Adapters/QuorvelClassPaths.h"

#include "UObject/Class.h"
#include "UObject/Object.h"
#include "UObject/Package.h"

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

bool QuorvelAssetAdapters::IsCoreUObjectStruct(const UStruct* Struct, TArrayView<const TCHAR* const> Names)
{
	if (Struct == nullptr || !Struct->GetOutermost()->GetName().Equals(TEXT("/Script/CoreUObject"), ESearchCase::IgnoreCase))
	{
		return false;
	}
	const FName Name = Struct->GetFName();
	for (const TCHAR* Candidate : Names)
	{
		if (Name == FName(Candidate))
		{
			return true;
		}
	}
	return false;
}
