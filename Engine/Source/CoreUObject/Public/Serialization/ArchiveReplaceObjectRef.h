#pragma once

#include "CoreMinimal.h"
#include "Serialization/ArchiveUObject.h"

// Replaces, in what SearchObject's Serialize visits (reflected properties, bytecode operands of a
// type, AddReferencedObjects), every reference found in a map. The outer, the class and the
// archetype of the object are not references here and stay as they are. The work is done when
// the archive is made; GetCount() tells how many references were replaced.
class COREUOBJECT_API FArchiveReplaceObjectRefBase : public FArchiveUObject
{
public:
	FArchiveReplaceObjectRefBase(UObject* InSearchObject, const TMap<UObject*, UObject*>& InReplacementMap);
	int32 GetCount() const { return Count; }
	UObject* GetSearchObject() const { return SearchObject; }
	void SerializeObject(UObject*& Object) override;
	void SerializeName(FName&) override {}
	void SerializeField(FField*&) override {}
	FString GetArchiveName() const override { return TEXT("FArchiveReplaceObjectRef"); }

private:
	UObject* SearchObject;
	const TMap<UObject*, UObject*>& ReplacementMap;
	int32 Count = 0;
};

namespace UE::CoreUObject::Private
{
	// Made before the archive that reads it (a base listed first is made first).
	struct FReplacementMapHolder
	{
		TMap<UObject*, UObject*> ObjectMap;
	};
}

template <class T>
class FArchiveReplaceObjectRef : private UE::CoreUObject::Private::FReplacementMapHolder, public FArchiveReplaceObjectRefBase
{
public:
	FArchiveReplaceObjectRef(UObject* InSearchObject, const TMap<T*, T*>& InReplacementMap)
		: FReplacementMapHolder{ToObjectMap(InReplacementMap)}, FArchiveReplaceObjectRefBase(InSearchObject, ObjectMap)
	{
	}

private:
	static TMap<UObject*, UObject*> ToObjectMap(const TMap<T*, T*>& Map)
	{
		TMap<UObject*, UObject*> Result;
		for (const TPair<T*, T*>& Pair : Map)
		{
			Result.Add(Pair.Key, Pair.Value);
		}
		return Result;
	}
};

// A map of plain objects is read where it is: no copy per searched object.
template <>
class FArchiveReplaceObjectRef<UObject> : public FArchiveReplaceObjectRefBase
{
public:
	FArchiveReplaceObjectRef(UObject* InSearchObject, const TMap<UObject*, UObject*>& InReplacementMap)
		: FArchiveReplaceObjectRefBase(InSearchObject, InReplacementMap)
	{
	}
};
