#include "Adapters/QuorvelClassPaths.h"

#include "UObject/Class.h"
#include "UObject/Object.h"
#include "UObject/Package.h"

namespace
{
	// The object name a path ends with: what follows its last "." or ":".
	const TCHAR* LeafOf(const TCHAR* Path)
	{
		const TCHAR* Leaf = Path;
		for (const TCHAR* Char = Path; *Char != TEXT('\0'); ++Char)
		{
			if (*Char == TEXT('.') || *Char == TEXT(':'))
			{
				Leaf = Char + 1;
			}
		}
		return Leaf;
	}

	// A path name ends with the object's own name, so a struct whose name differs from the
	// path's leaf cannot match: checking that first spares building the path of every struct
	// on a parent chain. The name is written as the path would write it.
	bool IsPathWithLeaf(const UStruct* Struct, const TCHAR* Path, const TCHAR* Leaf)
	{
		thread_local FString Name;
		Name.Reset();
		Struct->GetFName().AppendString(Name);
		return FCString::Stricmp(*Name, Leaf) == 0 && FCString::Stricmp(*Struct->GetPathName(), Path) == 0;
	}
}

bool QuorvelAssetAdapters::IsPath(const UStruct* Struct, const TCHAR* Path)
{
	return Struct != nullptr && IsPathWithLeaf(Struct, Path, LeafOf(Path));
}

bool QuorvelAssetAdapters::DerivesFromPath(const UStruct* Struct, const TCHAR* Path)
{
	const TCHAR* const Leaf = LeafOf(Path);
	for (; Struct != nullptr; Struct = Struct->GetSuperStruct())
	{
		if (IsPathWithLeaf(Struct, Path, Leaf))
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
