#include "Adapters/QuorvelCaptureScope.h"

namespace
{
	thread_local QuorvelAssetAdapters::FCaptureScope* GCaptureScope = nullptr;
}

QuorvelAssetAdapters::FCaptureScope::FCaptureScope()
	: bOutermost(GCaptureScope == nullptr)
{
	if (bOutermost)
	{
		GCaptureScope = this;
	}
}

QuorvelAssetAdapters::FCaptureScope::~FCaptureScope()
{
	if (bOutermost)
	{
		GCaptureScope = nullptr;
	}
}

QuorvelAssetAdapters::FCaptureScope* QuorvelAssetAdapters::FCaptureScope::Current()
{
	return GCaptureScope;
}

QuorvelAssetAdapters::FCaptureScope::FCanonicalText& QuorvelAssetAdapters::FCaptureScope::FindOrAddCanonical(const UObject* Object, const UObject* Root, bool& bOutMade)
{
	FCanonicalText*& Slot = Canonical.FindOrAdd(FKey(Object, Root), nullptr);
	bOutMade = Slot == nullptr;
	if (bOutMade)
	{
		if (CanonicalBlockUsed == CanonicalBlockSize)
		{
			CanonicalBlockSize = FMath::Clamp(CanonicalBlockSize * 2, 8, 1024);
			CanonicalBlocks.Add(MakeUnique<FCanonicalText[]>(CanonicalBlockSize));
			CanonicalBlockUsed = 0;
		}
		Slot = &CanonicalBlocks.Last()[CanonicalBlockUsed++];
	}
	return *Slot;
}

void QuorvelAssetAdapters::FCaptureScope::ReserveCanonical(int32 More)
{
	Canonical.Reserve(Canonical.Num() + More);
}

const QuorvelAssetAdapters::FCaptureScope::FOwnedSource* QuorvelAssetAdapters::FCaptureScope::FindOwned(const UObject* Source, const UObject* Root) const
{
	return Owned.Find(FKey(Source, Root));
}

const QuorvelAssetAdapters::FCaptureScope::FOwnedSource& QuorvelAssetAdapters::FCaptureScope::AddOwned(const UObject* Source, const UObject* Root, FOwnedSource&& Result)
{
	return Owned.Add(FKey(Source, Root), MoveTemp(Result));
}

const bool* QuorvelAssetAdapters::FCaptureScope::FindDerived(const FProperty* Property) const
{
	return Derived.Find(Property);
}

void QuorvelAssetAdapters::FCaptureScope::AddDerived(const FProperty* Property, bool bDerived)
{
	Derived.Add(Property, bDerived);
}

const QuorvelAssetAdapters::FAuthoredLayout& QuorvelAssetAdapters::FCaptureScope::Layout(const UStruct* Struct)
{
	if (Struct != LastLayoutStruct || LastLayout == nullptr)
	{
		const TUniquePtr<FAuthoredLayout>* Known = Layouts.Find(Struct);
		LastLayout = Known != nullptr ? Known->Get() : Layouts.Add(Struct, MakeUnique<FAuthoredLayout>(MakeAuthoredLayout(Struct))).Get();
		LastLayoutStruct = Struct;
	}
	return *LastLayout;
}
