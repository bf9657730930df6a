#pragma once

#include "CoreMinimal.h"
#include "Adapters/QuorvelPropertyCapture.h"

class FProperty;
class UStruct;

// The authored values of a class's objects in the form the canonical property text writes them.
namespace QuorvelAssetAdapters
{
	// One element of a property that capture does not skip, with its entry head LP(name) + LP(index)
	// and the shape of its values.
	struct FAuthoredSlot
	{
		const FProperty* Property = nullptr;
		int32 Index = 0;
		FValueShape Shape;
		// Whether a value can hold an object reference, directly or inside a container.
		bool bMayReference = false;
		FString Head;
	};

	// The slots in field order, and the order their entries take in the canonical text. A head is
	// two length-prefixed texts, so no head begins another, also with letter case folded: when no
	// two heads are equal ignoring case, the heads alone order the entries, whatever their values.
	// Otherwise bHeadsDecideOrder is false and the entries are sorted whole.
	struct FAuthoredLayout
	{
		TArray<FAuthoredSlot> Slots;
		TArray<int32> TextOrder;
		bool bHeadsDecideOrder = false;
		int32 HeadUnits = 0;
		// Whether the objects are meshes or textures, which may still be building when captured.
		bool bMayBuild = false;
	};

	FAuthoredLayout MakeAuthoredLayout(const UStruct* Struct);

	// The live capture scope's layout of the structure, else one made into Scratch.
	const FAuthoredLayout& AuthoredLayoutOf(const UStruct* Struct, FAuthoredLayout& Scratch);
}
