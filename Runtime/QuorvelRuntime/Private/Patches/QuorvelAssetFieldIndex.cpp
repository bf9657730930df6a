#include "QuorvelFunctionPatches.h"

namespace
{
	// The path up to its first "." or "[".
	FStringView FirstSegment(FStringView Path)
	{
		int32 End = 0;
		while (End < Path.Len() && Path[End] != TEXT('.') && Path[End] != TEXT('['))
		{
			++End;
		}
		return Path.Left(End);
	}
}

FQuorvelAssetFieldIndex::FQuorvelAssetFieldIndex(const FQuorvelAssetInfo* InPolicy)
	: Policy(InPolicy)
{
	if (Policy == nullptr)
	{
		return;
	}
	// Only paths below a first segment that some record limits are ever looked up, so only their
	// records are kept: a table's policy has a record per cell, nearly all of them open. A root that
	// only a later record of an already recorded path limits is kept too; its lookups meet the
	// first records alone, as before.
	for (const FQuorvelAssetFieldInfo& Field : Policy->Fields)
	{
		// The flags first: most records limit nothing, and their paths need not be read.
		if (Field.bPublic && Field.bEditable)
		{
			continue;
		}
		const FStringView Root = FirstSegment(Field.Path);
		if (!LimitedRoots.Contains(Root))
		{
			LimitedRoots.Add(FRecord{FString(Root), FFlags{}});
		}
	}
	if (LimitedRoots.IsEmpty())
	{
		return;
	}
	for (const FQuorvelAssetFieldInfo& Field : Policy->Fields)
	{
		// The first record of a path decides, as the policy's other lists do.
		if (LimitedRoots.Contains(FirstSegment(Field.Path)) && !Fields.Contains(Field.Path))
		{
			Fields.Add(FRecord{Field.Path, FFlags{Field.bPublic, Field.bEditable}});
		}
	}
}

bool FQuorvelAssetFieldIndex::Allows(const FString& Path, EQuorvelFieldUse Use) const
{
	if (Policy == nullptr)
	{
		return true;
	}
	if (!Permits(FFlags{Policy->bPublic, Policy->bEditable}, Use))
	{
		return false;
	}
	const FStringView Key(Path);
	if (LimitedRoots.IsEmpty() || !LimitedRoots.Contains(FirstSegment(Key)))
	{
		return true;
	}
	if (const FRecord* Own = Fields.Find(Key); Own != nullptr && !Permits(Own->Flags, Use))
	{
		return false;
	}
	for (int32 Index = 0; Index < Key.Len(); ++Index)
	{
		if (Key[Index] != TEXT('.') && Key[Index] != TEXT('['))
		{
			continue;
		}
		if (const FRecord* Prefix = Fields.Find(Key.Left(Index)); Prefix != nullptr && !Permits(Prefix->Flags, Use))
		{
			return false;
		}
	}
	return true;
}
