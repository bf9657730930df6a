#pragma once

#include "CoreMinimal.h"
#include "Localization/QuorvelTextPlaceIndex.h"
#include "UObject/SoftObjectPath.h"

// The targets of a name map's bindings: each target text (letter case aside, as FString's == and
// hash compare texts) numbered in order of first use, with the binding that first named it. Only
// the texts' hashes are kept: a text is compared with a numbered one, made again from that
// number's first binding, only when their hashes meet. A map's targets cost no copy of their texts
// and no allocation each.
class FQuorvelNameTargetTable
{
public:
	int32 Num() const { return FirstBindings.Num(); }

	void Reserve(int32 Count)
	{
		Index.Reserve(Count);
		FirstBindings.Reserve(Count);
	}

	// The number of Text, the text of binding Binding's target; a new number (bOutNew) when no
	// earlier target has that text. Equals(Target, Text): whether numbered target Target's text is
	// Text, letter case aside.
	template <typename EqualsType>
	int32 FindOrAdd(const FString& Text, int32 Binding, bool& bOutNew, EqualsType&& Equals)
	{
		const int32 Found = Index.FindOrAdd(GetTypeHash(Text), FirstBindings.Num(), [&Equals, &Text](int32 Target) { return Equals(Target, Text); });
		bOutNew = Found == INDEX_NONE;
		if (!bOutNew)
		{
			return Found;
		}
		FirstBindings.Add(Binding);
		return FirstBindings.Num() - 1;
	}

	// The number of Text, else INDEX_NONE; Equals as for FindOrAdd.
	template <typename EqualsType>
	int32 Find(const FString& Text, EqualsType&& Equals) const
	{
		return Index.Find(GetTypeHash(Text), [&Equals, &Text](int32 Target) { return Equals(Target, Text); });
	}

	// The binding that first named target Target.
	int32 FirstBinding(int32 Target) const { return FirstBindings[Target]; }

	// Path's text (FSoftObjectPath::ToString) written over Out, whose memory is reused.
	static void MakeText(const FSoftObjectPath& Path, FString& Out)
	{
		Out.Reset();
		if (Path.IsNull())
		{
			return;
		}
		Path.GetAssetPathName().AppendString(Out);
		if (!Path.GetSubPathString().IsEmpty())
		{
			Out += TEXT(':');
			Out += Path.GetSubPathString();
		}
	}

private:
	FQuorvelTextPlaceIndex Index;
	TArray<int32> FirstBindings;
};
