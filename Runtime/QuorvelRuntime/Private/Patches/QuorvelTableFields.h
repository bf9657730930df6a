#pragma once

#include "CoreMinimal.h"

class FProperty;
class UStruct;

// The fields that the cells of one call name in rows of one struct, each path resolved once: a
// field path steps only into members of inline structs, so the property it ends at lies at the
// same offset in every row. Paths compare ignoring case, as the property names they hold do.
class FQuorvelTableFields
{
public:
	explicit FQuorvelTableFields(const UStruct* InStruct)
		: Struct(InStruct)
	{
	}

	// The property FieldPath names in Row and its address there, as QuorvelDataTablePatches::Field
	// gives them; null (OutAddress is Row) when the path names no cell field. bOutCanReference
	// tells whether the field's value can hold a reference that QuorvelDataTablePatches::
	// CollectReferences collects: an object property of any flavour, directly or inside a struct
	// or a container.
	FProperty* Find(uint8* Row, const FString& FieldPath, void*& OutAddress, bool* bOutCanReference = nullptr);

private:
	struct FResolved
	{
		FProperty* Property = nullptr;
		int32 Offset = 0;
		bool bCanReference = false;
	};

	const UStruct* Struct;
	TMap<FString, FResolved> Resolved;
};
