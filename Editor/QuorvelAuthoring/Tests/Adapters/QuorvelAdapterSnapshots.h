#pragma once

#include "Adapters/QuorvelAssetSnapshot.h"
#include "QuorvelAdapterTestAssets.h"

#include <gtest/gtest.h>

// Snapshots of test assets under a public, editable rule, and what an edit changed in them.
namespace QuorvelAdapterTests
{
	inline FQuorvelAssetRule EditableRule()
	{
		FQuorvelAssetRule Rule;
		Rule.bPublic = true;
		Rule.bEditable = true;
		return Rule;
	}

	// Path -> value of every record; fails the test when the snapshot fails.
	inline TMap<FString, FString> Records(UObject* Asset)
	{
		TArray<FQuorvelAssetFieldInfo> Fields;
		FString Error;
		EXPECT_TRUE(QuorvelAssetAdapters::Snapshot(Asset, EditableRule(), Fields, Error)) << TCHAR_TO_UTF8(*Error);
		TMap<FString, FString> Out;
		for (const FQuorvelAssetFieldInfo& Field : Fields)
		{
			Out.Add(Field.Path, Field.BaselineValue);
		}
		return Out;
	}

	// The paths whose values differ between two snapshots of the same asset.
	inline TArray<FString> Changed(const TMap<FString, FString>& Before, const TMap<FString, FString>& After)
	{
		TArray<FString> Out;
		for (const TPair<FString, FString>& Pair : After)
		{
			const FString* Old = Before.Find(Pair.Key);
			if (Old == nullptr || *Old != Pair.Value)
			{
				Out.Add(Pair.Key);
			}
		}
		return Out;
	}


	// "path signature editable" per record of a snapshot, in capture order.
	inline TArray<FString> DescribeRecords(UObject* Asset, TArray<FQuorvelAssetFieldInfo>& OutFields)
	{
		FString Error;
		EXPECT_TRUE(QuorvelAssetAdapters::Snapshot(Asset, EditableRule(), OutFields, Error)) << TCHAR_TO_UTF8(*Error);
		TArray<FString> Described;
		for (const FQuorvelAssetFieldInfo& Field : OutFields)
		{
			Described.Add(FString::Printf(TEXT("%s %s %d"), *Field.Path, *Field.Signature, Field.bEditable ? 1 : 0));
		}
		return Described;
	}
}
