/*
 * Turns a class's reflected properties into a flat list of slots, one per array element, whose
 * entry heads are written once here instead of per object. A capture asks AuthoredLayoutOf, which
 * goes through the live scope's store when there is one and builds into the caller's scratch
 * otherwise.
 */
#include "Adapters/QuorvelAuthoredLayout.h"

#include "Adapters/QuorvelCaptureScope.h"
#include "Adapters/QuorvelPropertyCapture.h"
#include "Adapters/QuorvelSourceText.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture.h"
#include "UObject/UnrealType.h"

QuorvelAssetAdapters::FAuthoredLayout QuorvelAssetAdapters::MakeAuthoredLayout(const UStruct* Struct)
{
	FAuthoredLayout Layout;
	Layout.bMayBuild = Struct->IsChildOf(UStaticMesh::StaticClass()) || Struct->IsChildOf(UTexture::StaticClass());
	for (TFieldIterator<FProperty> It(Struct); It; ++It)
	{
		const FProperty* Property = *It;
		if (IsSkippedProperty(Property))
		{
			continue;
		}
		const FValueShape Shape = ShapeOfValue(Property);
		for (int32 Index = 0; Index < Property->ArrayDim; ++Index)
		{
			// A property declared with three elements gives three slots that share the name and
			// differ in the index part of the head.
			FAuthoredSlot& Slot = Layout.Slots.AddDefaulted_GetRef();
			Slot.Property = Property;
			Slot.Index = Index;
			Slot.Shape = Shape;
			Slot.bMayReference = Property->ContainsObjectReference() || Property->ContainsWeakObjectReference();
			AppendLengthPrefixedName(Slot.Head, Property->GetFName());
			AppendLengthPrefixedNumber(Slot.Head, Index);
			Layout.HeadUnits += Slot.Head.Len();
		}
	}
	for (int32 Index = 0; Index < Layout.Slots.Num(); ++Index)
	{
		Layout.TextOrder.Add(Index);
	}
	const TArray<FAuthoredSlot>& Slots = Layout.Slots;
	// Only the indexes are sorted, so Slots keeps field order and TextOrder maps text position to
	// slot.
	Layout.TextOrder.Sort([&Slots](int32 A, int32 B) { return CanonicalLess(Slots[A].Head, Slots[B].Head); });
	Layout.bHeadsDecideOrder = true;
	for (int32 Next = 1; Next < Layout.TextOrder.Num(); ++Next)
	{
		// Comparing neighbours is enough only because CanonicalLess is expected to put heads that
		// differ by case alone side by side.
		if (Slots[Layout.TextOrder[Next - 1]].Head.Equals(Slots[Layout.TextOrder[Next]].Head, ESearchCase::IgnoreCase))
		{
			Layout.bHeadsDecideOrder = false;
		}
	}
	return Layout;
}

const QuorvelAssetAdapters::FAuthoredLayout& QuorvelAssetAdapters::AuthoredLayoutOf(const UStruct* Struct, FAuthoredLayout& Scratch)
{
	if (FCaptureScope* Scope = FCaptureScope::Current())
	{
		return Scope->Layout(Struct);
	}
	// The result is Scratch itself, so it lasts only as long as the caller keeps Scratch
	// unchanged.
	Scratch = MakeAuthoredLayout(Struct);
	return Scratch;
}
