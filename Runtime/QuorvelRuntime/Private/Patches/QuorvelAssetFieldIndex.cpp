#include "QuorvelFunctionPatches.h"

namespace
{
	// The path up to its first "." or "[", in lower case.
	FString FirstSegment(const FString& Path)
	{
		int32 End = 0;
		while (End < Path.Len() && Path[End] != TEXT('.') && Path[End] != TEXT('['))
		{
			++End;
		}
		return Path.Left(End).ToLower();
	}
}

FQuorvelAssetFieldIndex::FQuorvelAssetFieldIndex(const FQuorvelAssetInfo* InPolicy)
	: Policy(InPolicy)
{
	if (Policy == nullptr)
	{
		return;
	}
	for (const FQuorvelAssetFieldInfo& Field : Policy->Fields)
	{
		// The first record of a path decides, as the policy's other lists do.
		const FString Key = Field.Path.ToLower();
		if (!Fields.Contains(Key))
		{
			Fields.Add(Key, FFlags{Field.bPublic, Field.bEditable});
			if (!Field.bPublic || !Field.bEditable)
			{
				LimitedRoots.Add(FirstSegment(Key));
			}
		}
	}
}

bool FQuorvelAssetFieldIndex::Allows(const FString& Path, bool bRequireEditable) const
{
	if (Policy == nullptr)
	{
		return true;
	}
	if (!Permits(FFlags{Policy->bPublic, Policy->bEditable}, bRequireEditable))
	{
		return false;
	}
	if (LimitedRoots.IsEmpty() || !LimitedRoots.Contains(FirstSegment(Path)))
	{
		return true;
	}
	const FString Key = Path.ToLower();
	if (const FFlags* Own = Fields.Find(Key); Own != nullptr && !Permits(*Own, bRequireEditable))
	{
		return false;
	}
	for (int32 Index = 0; Index < Key.Len(); ++Index)
	{
		if (Key[Index] != TEXT('.') && Key[Index] != TEXT('['))
		{
			continue;
		}
		if (const FFlags* Prefix = Fields.Find(Key.Left(Index)); Prefix != nullptr && !Permits(*Prefix, bRequireEditable))
		{
			return false;
		}
	}
	return true;
}
