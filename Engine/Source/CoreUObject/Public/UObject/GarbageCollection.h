#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "Delegates/DelegateCombinations.h"
#include "Serialization/ArchiveUObject.h"
#include "UObject/Object.h"

class UStruct;

// Collects references from referencers during a collection (and from reference searches).
class COREUOBJECT_API FReferenceCollector
{
public:
	virtual ~FReferenceCollector() = default;
	// Object is a reference held by ReferencingObject (null for outside referencers).
	virtual void HandleObjectReference(UObject*& Object, const UObject* ReferencingObject) = 0;

	template <typename T>
	void AddReferencedObject(T*& Object, const UObject* ReferencingObject = nullptr)
	{
		UObject* Base = Object;
		HandleObjectReference(Base, ReferencingObject);
	}
	template <typename T>
	void AddReferencedObject(const T*& Object, const UObject* ReferencingObject = nullptr)
	{
		UObject* Base = const_cast<T*>(Object);
		HandleObjectReference(Base, ReferencingObject);
	}
	template <typename T>
	void AddReferencedObjects(TArray<T*>& Objects, const UObject* ReferencingObject = nullptr)
	{
		for (T*& Object : Objects)
		{
			AddReferencedObject(Object, ReferencingObject);
		}
	}
	template <typename K, typename V>
	void AddReferencedObjects(TMap<K*, V>& Map, const UObject* ReferencingObject = nullptr)
	{
		for (auto& Pair : Map)
		{
			UObject* Base = Pair.Key;
			HandleObjectReference(Base, ReferencingObject);
		}
	}
	// Reports the reflected references inside a value of a struct.
	void AddPropertyReferences(const UStruct* Struct, void* Data, const UObject* ReferencingObject = nullptr);

	// The object whose references are being reported.
	const UObject* CurrentReferencer = nullptr;
};

// The reference-visiting archive of a collector: every object reference that Serialize hands it
// goes to Collector (which may replace it), reported as held by SerializingObject.
class COREUOBJECT_API FReferenceCollectorArchive : public FArchiveUObject
{
public:
	FReferenceCollectorArchive(const UObject* InSerializingObject, FReferenceCollector& InCollector)
		: SerializingObject(InSerializingObject), Collector(InCollector)
	{
		ArIsObjectReferenceCollector = true;
	}
	void SerializeObject(UObject*& Object) override { Collector.HandleObjectReference(Object, SerializingObject); }
	void SerializeName(FName&) override {}
	void SerializeField(FField*&) override {}
	FString GetArchiveName() const override { return TEXT("FReferenceCollectorArchive"); }

private:
	const UObject* SerializingObject;
	FReferenceCollector& Collector;
};

// Collects the objects that objects reference (what their Serialize visits), each once in the
// order met. With an outer, only objects inside it count: directly inside it when
// bRequireDirectOuter, at any depth otherwise.
class COREUOBJECT_API FReferenceFinder : public FReferenceCollector
{
public:
	explicit FReferenceFinder(TArray<UObject*>& InObjectArray, UObject* InOuter = nullptr, bool bInRequireDirectOuter = true)
		: ObjectArray(InObjectArray), LimitOuter(InOuter), bRequireDirectOuter(bInRequireDirectOuter)
	{
	}
	void FindReferences(UObject* Object);
	void HandleObjectReference(UObject*& Object, const UObject* ReferencingObject) override;

protected:
	TArray<UObject*>& ObjectArray;
	UObject* LimitOuter;
	bool bRequireDirectOuter;
};

// A referencer outside the object graph: everything it reports survives collections.
class COREUOBJECT_API FGCObject
{
public:
	FGCObject();
	FGCObject(const FGCObject&);
	FGCObject& operator=(const FGCObject&) { return *this; }
	virtual ~FGCObject();
	virtual void AddReferencedObjects(FReferenceCollector& Collector) = 0;
	virtual FString GetReferencerName() const = 0;
};

namespace UE::CoreUObject::GarbageCollection
{
	COREUOBJECT_API FSimpleMulticastDelegate& GetPreGarbageCollectDelegate();
	COREUOBJECT_API FSimpleMulticastDelegate& GetPostGarbageCollect();
}
struct COREUOBJECT_API FCoreUObjectDelegates
{
	static FSimpleMulticastDelegate& GetPreGarbageCollectDelegate() { return UE::CoreUObject::GarbageCollection::GetPreGarbageCollectDelegate(); }
	static FSimpleMulticastDelegate& GetPostGarbageCollect() { return UE::CoreUObject::GarbageCollection::GetPostGarbageCollect(); }

	// UObject::Modify raises it for every modified object (recorded by a transaction or not).
	DECLARE_MULTICAST_DELEGATE_OneParam(FOnObjectModified, UObject*);
	static FOnObjectModified OnObjectModified;
	// After an edit of a property through the editor (PostEditChangeProperty).
	DECLARE_MULTICAST_DELEGATE_TwoParams(FOnObjectPropertyChanged, UObject*, struct FPropertyChangedEvent&);
	static FOnObjectPropertyChanged OnObjectPropertyChanged;
	// For each asset of a package once the package has loaded.
	DECLARE_MULTICAST_DELEGATE_OneParam(FOnAssetLoaded, UObject*);
	static FOnAssetLoaded OnAssetLoaded;
	// The save permission: asked by UPackage::SavePackage after the package save gate
	// (FObjectHookSlots::PackageSaveGate) with the package, the file name and the error output.
	// False refuses the save. One handler; unbound allows.
	DECLARE_DELEGATE_RetVal_ThreeParams(bool, FIsPackageOKToSaveDelegate, UPackage*, const FString&, class FOutputDevice*);
	static FIsPackageOKToSaveDelegate IsPackageOKToSaveDelegate;
};

// The flags that keep an object alive by default.
inline constexpr EObjectFlags GARBAGE_COLLECTION_KEEPFLAGS = RF_Standalone;

// Mark and sweep, only when called: roots are the root set, objects with any of KeepFlags,
// objects flagged RF_StrongRefOnFrame, FGCObject referencers (which hold TStrongObjectPtr) and
// class default objects, types and packages that hold live objects. Marking follows reflected
// references (inside arrays, sets, maps and structs), outers, classes and AddReferencedObjects.
// Garbage-marked objects are never kept by references; unreachable objects begin and finish
// destruction and are freed. Pointers that held them in reflected properties become null.
COREUOBJECT_API void CollectGarbage(EObjectFlags KeepFlags = GARBAGE_COLLECTION_KEEPFLAGS, bool bPerformFullPurge = true);
// Number of collections run so far.
COREUOBJECT_API int32 GetNumGarbageCollections();

// Keeps an object alive while it is held (a referencer of its own).
template <typename T>
class TStrongObjectPtr
{
public:
	TStrongObjectPtr() = default;
	explicit TStrongObjectPtr(T* InObject)
		: Holder(MakeUnique<FHolder>(InObject))
	{
	}
	TStrongObjectPtr(const TStrongObjectPtr& Other)
		: Holder(MakeUnique<FHolder>(Other.Get()))
	{
	}
	TStrongObjectPtr& operator=(const TStrongObjectPtr& Other)
	{
		Reset(Other.Get());
		return *this;
	}
	T* Get() const { return Holder ? static_cast<T*>(Holder->Object) : nullptr; }
	T* operator->() const { return Get(); }
	T& operator*() const { return *Get(); }
	bool IsValid() const { return Get() != nullptr; }
	explicit operator bool() const { return IsValid(); }
	void Reset(T* NewObject = nullptr)
	{
		if (NewObject)
		{
			Holder = MakeUnique<FHolder>(NewObject);
		}
		else
		{
			Holder.Reset();
		}
	}

private:
	struct FHolder : public FGCObject
	{
		explicit FHolder(UObject* InObject)
			: Object(InObject)
		{
		}
		void AddReferencedObjects(FReferenceCollector& Collector) override { Collector.AddReferencedObject(Object); }
		FString GetReferencerName() const override { return TEXT("TStrongObjectPtr"); }
		UObject* Object;
	};
	TUniquePtr<FHolder> Holder;
};
