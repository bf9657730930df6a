#include "UObject/GarbageCollection.h"

#include "ObjectRegistry.h"
#include "Serialization/ArchiveUObject.h"
#include "UObject/Class.h"
#include "UObject/Package.h"
#include "UObject/Script.h"
#include "UObject/SoftReferences.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <algorithm>
#include <vector>

namespace
{
	// Never destroyed: referencers held by objects (or by statics) unregister at process end in
	// any order, after every other static may be gone.
	std::vector<FGCObject*>& GetReferencers()
	{
		static std::vector<FGCObject*>* Referencers = new std::vector<FGCObject*>();
		return *Referencers;
	}

	int32 GNumCollections = 0;

	// Marks what it is given and queues it for its own references. References to garbage objects
	// are cleared instead.
	class FMarkingCollector : public FReferenceCollector
	{
	public:
		explicit FMarkingCollector(std::vector<uint8>& InReached)
			: Reached(InReached)
		{
		}
		void HandleObjectReference(UObject*& Object, const UObject* ReferencingObject) override
		{
			(void)ReferencingObject;
			if (!Object)
			{
				return;
			}
			if (Object->IsGarbage() && ReferencingObject)
			{
				Object = nullptr;
				return;
			}
			Mark(Object);
		}
		void Mark(UObject* Object)
		{
			uint8& Flag = Reached[static_cast<size_t>(Object->GetUniqueID())];
			if (!Flag)
			{
				Flag = 1;
				Queue.push_back(Object);
			}
		}
		void Drain()
		{
			while (!Queue.empty())
			{
				UObject* Object = Queue.back();
				Queue.pop_back();
				CurrentReferencer = Object;
				if (Object->GetOuter())
				{
					Mark(Object->GetOuter());
				}
				if (Object->GetExternalPackage())
				{
					Mark(Object->GetExternalPackage());
				}
				if (Object->GetClass())
				{
					Mark(Object->GetClass());
				}
				{
					FReferenceCollectorArchive Ar(Object, *this);
					Object->Serialize(Ar);
				}
				if (UStruct* Struct = Object->IsA(UStruct::StaticClass()) ? static_cast<UStruct*>(Object) : nullptr)
				{
					if (Struct->GetSuperStruct())
					{
						Mark(Struct->GetSuperStruct());
					}
					AddStructReferences(Struct);
				}
				if (Object->IsA(UClass::StaticClass()))
				{
					if (UObject* Default = static_cast<UClass*>(Object)->GetDefaultObject(false))
					{
						Mark(Default);
					}
				}
				CurrentReferencer = nullptr;
			}
		}

	private:
		// A type keeps its functions (what its bytecode references is reported by its Serialize).
		void AddStructReferences(UStruct* Struct)
		{
			for (UField* Child = Struct->Children; Child; Child = Child->Next)
			{
				Mark(Child);
			}
			if (UFunction* Function = Struct->IsA(UFunction::StaticClass()) ? static_cast<UFunction*>(Struct) : nullptr)
			{
				UObject* EventGraph = Function->EventGraphFunction;
				HandleObjectReference(EventGraph, Function);
				Function->EventGraphFunction = static_cast<UFunction*>(EventGraph);
			}
			if (UClass* Class = Struct->IsA(UClass::StaticClass()) ? static_cast<UClass*>(Struct) : nullptr)
			{
				Class->ForEachFunctionInMap([this](UFunction* Function) { Mark(Function); });
				// A generated class keeps what it was generated from (a Blueprint asset).
				HandleObjectReference(Class->ClassGeneratedBy, Class);
			}
		}

		std::vector<uint8>& Reached;
		std::vector<UObject*> Queue;
	};
}

namespace
{
	// Hands what a reference walk reports to an object archive, and takes back what the archive
	// leaves: each reference as `Ar << Object` gives it to an object archive.
	class FArchiveForwardingCollector : public FReferenceCollector
	{
	public:
		explicit FArchiveForwardingCollector(FArchiveUObject& InAr)
			: Ar(InAr)
		{
		}
		void HandleObjectReference(UObject*& Object, const UObject*) override { Ar.SerializeObject(Object); }

	private:
		FArchiveUObject& Ar;
	};
}

namespace UE::CoreUObject::Private
{
	void SerializeObjectReferences(UObject* Object, FArchiveUObject& Ar)
	{
		FArchiveForwardingCollector Forward(Ar);
		Forward.AddPropertyReferences(Object->GetClass(), Object, Object);
		UObject::AddReferencedObjects(Object, Forward);
		AddEventGraphFrameReferences(Object, Forward);
		UStruct* Struct = Object->IsA(UStruct::StaticClass()) ? static_cast<UStruct*>(Object) : nullptr;
		if (Struct && Struct->Script.Num() > 0)
		{
			SerializeScript(Struct, Ar);
		}
	}
}

void FReferenceFinder::FindReferences(UObject* Object)
{
	checkf(Object, TEXT("FindReferences may only be called with an object"));
	FReferenceCollectorArchive Ar(Object, *this);
	Object->Serialize(Ar);
}

void FReferenceFinder::HandleObjectReference(UObject*& Object, const UObject* ReferencingObject)
{
	(void)ReferencingObject;
	if (!Object || (LimitOuter && !(bRequireDirectOuter ? Object->GetOuter() == LimitOuter : Object->IsIn(LimitOuter))))
	{
		return;
	}
	ObjectArray.AddUnique(Object);
}

void FReferenceCollector::AddPropertyReferences(const UStruct* Struct, void* Data, const UObject* ReferencingObject)
{
	if (!Struct)
	{
		return;
	}
	const UObject* Previous = CurrentReferencer;
	CurrentReferencer = ReferencingObject;
	// Only the properties that can hold a reference, listed once per type.
	for (FProperty* Property : Struct->GetReferenceProperties())
	{
		for (int32 Index = 0; Index < Property->ArrayDim; ++Index)
		{
			Property->AddReferencedObjects(Property->ContainerPtrToValuePtr<void>(Data, Index), *this);
		}
	}
	// A package save also gathers the soft references of the struct values it is led to (rows of
	// a table and other values that only their own property can reach).
	if (TArray<FSoftObjectPath>* Sink = UE::CoreUObject::SoftReferences::GetSink())
	{
		UE::CoreUObject::SoftReferences::CollectInStruct(Struct, Data, *Sink);
	}
	CurrentReferencer = Previous;
}

FGCObject::FGCObject()
{
	GetReferencers().push_back(this);
}

FGCObject::FGCObject(const FGCObject&)
{
	GetReferencers().push_back(this);
}

FGCObject::~FGCObject()
{
	std::vector<FGCObject*>& Referencers = GetReferencers();
	for (size_t Index = 0; Index < Referencers.size(); ++Index)
	{
		if (Referencers[Index] == this)
		{
			Referencers.erase(Referencers.begin() + static_cast<std::ptrdiff_t>(Index));
			break;
		}
	}
}

FCoreUObjectDelegates::FOnObjectModified FCoreUObjectDelegates::OnObjectModified;
FCoreUObjectDelegates::FOnObjectPropertyChanged FCoreUObjectDelegates::OnObjectPropertyChanged;
FCoreUObjectDelegates::FOnAssetLoaded FCoreUObjectDelegates::OnAssetLoaded;
FCoreUObjectDelegates::FIsPackageOKToSaveDelegate FCoreUObjectDelegates::IsPackageOKToSaveDelegate;

namespace UE::CoreUObject::GarbageCollection
{
	FSimpleMulticastDelegate& GetPreGarbageCollectDelegate()
	{
		static FSimpleMulticastDelegate Delegate;
		return Delegate;
	}
	FSimpleMulticastDelegate& GetPostGarbageCollect()
	{
		static FSimpleMulticastDelegate Delegate;
		return Delegate;
	}
}

void CollectGarbage(EObjectFlags KeepFlags, bool bPerformFullPurge)
{
	(void)bPerformFullPurge;
	// Types registered now would not fit the tables sized below.
	ProcessNewlyLoadedUObjects();
	UE::CoreUObject::GarbageCollection::GetPreGarbageCollectDelegate().Broadcast();
	FObjectRegistry& Registry = FObjectRegistry::Get();
	std::vector<uint8> Reached(Registry.Slots.size(), 0);
	FMarkingCollector Collector(Reached);

	// Roots.
	for (const FObjectSlot& Slot : Registry.Slots)
	{
		UObject* Object = Slot.Object;
		if (!Object)
		{
			continue;
		}
		const bool bRooted = EnumHasAnyFlags(Slot.Flags, EInternalObjectFlags::RootSet);
		const bool bKept = !EnumHasAnyFlags(Slot.Flags, EInternalObjectFlags::Garbage) &&
			(Object->HasAnyFlags(EObjectFlags(KeepFlags | RF_StrongRefOnFrame)) || Object->HasAnyFlags(RF_MarkAsNative));
		if (bRooted || bKept)
		{
			Collector.Mark(Object);
		}
	}
	std::vector<FGCObject*> Referencers = GetReferencers();
	for (FGCObject* Referencer : Referencers)
	{
		Referencer->AddReferencedObjects(Collector);
	}
	Collector.Drain();

	// Sweep: everything unreached begins destruction first, then all of it is freed, so that
	// BeginDestroy of one object may still look at another dying object.
	std::vector<UObject*> Dying;
	for (size_t Index = 0; Index < Registry.Slots.size(); ++Index)
	{
		FObjectSlot& Slot = Registry.Slots[Index];
		if (Slot.Object && !Reached[Index])
		{
			Registry.MarkUnreachable(Slot);
			Dying.push_back(Slot.Object);
		}
	}
	// Instances go before the types that describe them.
	std::stable_partition(Dying.begin(), Dying.end(), [](UObject* Object) { return !Object->IsA(UField::StaticClass()); });
	for (UObject* Object : Dying)
	{
		Object->BeginDestroy();
	}
	for (UObject* Object : Dying)
	{
		Object->FinishDestroy();
	}
	for (UObject* Object : Dying)
	{
		if (UClass* Class = Object->IsA(UClass::StaticClass()) ? static_cast<UClass*>(Object) : nullptr)
		{
			Class->ClassDefaultObject = nullptr;
		}
		UE::CoreUObject::Private::DestroyRaw(Object);
	}
	++GNumCollections;
	UE::CoreUObject::GarbageCollection::GetPostGarbageCollect().Broadcast();
}

int32 GetNumGarbageCollections()
{
	return GNumCollections;
}
