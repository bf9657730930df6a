/*
 * Gathers the paths of soft, lazy and weak references held in property values. Collect picks the
 * handling by property type and recurses into arrays, sets, maps and structs, with CollectStruct
 * calling it back for each property of a struct. Results are appended to the caller's array,
 * without removing duplicates. Separately, FCollectScope publishes a per-thread sink that GetSink
 * returns.
 */
#include "UObject/SoftReferences.h"

#include "UObject/CoreStructs.h"
#include "UObject/LazyObjectPtr.h"
#include "UObject/SoftObjectPtr.h"
#include "UObject/UnrealType.h"
#include "UObject/WeakObjectPtr.h"

namespace
{
	thread_local TArray<FSoftObjectPath>* GSoftReferenceSink = nullptr;

	void AddPath(const FSoftObjectPath& Path, TArray<FSoftObjectPath>& OutPaths)
	{
		if (!Path.IsNull())
		{
			OutPaths.Add(Path);
		}
	}

	void CollectStruct(const UStruct* Struct, const void* Data, TArray<FSoftObjectPath>& OutPaths)
	{
		for (TFieldIterator<FProperty> It(Struct); It; ++It)
		{
			// A static array property holds ArrayDim values, and each is collected separately.
			for (int32 Index = 0; Index < It->ArrayDim; ++Index)
			{
				UE::CoreUObject::SoftReferences::Collect(*It, It->ContainerPtrToValuePtr<void>(Data, Index), OutPaths);
			}
		}
	}
}

// Scopes nest: the previous sink is saved and put back by the destructor, so they must end in
// reverse order on the thread that opened them. Sink is held by address and must outlive the
// scope.
UE::CoreUObject::SoftReferences::FCollectScope::FCollectScope(TArray<FSoftObjectPath>& Sink)
	: Previous(GSoftReferenceSink)
{
	GSoftReferenceSink = &Sink;
}

UE::CoreUObject::SoftReferences::FCollectScope::~FCollectScope()
{
	GSoftReferenceSink = Previous;
}

// Null when no scope is open on the calling thread.
TArray<FSoftObjectPath>* UE::CoreUObject::SoftReferences::GetSink()
{
	return GSoftReferenceSink;
}

void UE::CoreUObject::SoftReferences::CollectInStruct(const UStruct* Struct, const void* Data, TArray<FSoftObjectPath>& OutPaths)
{
	CollectStruct(Struct, Data, OutPaths);
}

void UE::CoreUObject::SoftReferences::Collect(const FProperty* Property, const void* Value, TArray<FSoftObjectPath>& OutPaths)
{
	if (CastField<FSoftObjectProperty>(Property))
	{
		AddPath(static_cast<const FSoftObjectPtr*>(Value)->ToSoftObjectPath(), OutPaths);
	}
	else if (CastField<FLazyObjectProperty>(Property))
	{
		// A lazy reference keeps its path while its object is not in memory.
		AddPath(static_cast<const FLazyObjectPtr*>(Value)->GetUniqueID(), OutPaths);
	}
	else if (CastField<FWeakObjectProperty>(Property))
	{
		// A weak pointer stores no path, so one whose object is gone adds nothing.
		if (const UObject* Object = static_cast<const FWeakObjectPtr*>(Value)->Get())
		{
			OutPaths.Add(FSoftObjectPath(Object));
		}
	}
	else if (const FStructProperty* StructProperty = CastField<FStructProperty>(Property))
	{
		// These structs are themselves references, so they are read whole instead of being
		// searched property by property.
		if (StructProperty->Struct == TBaseStructure<FSoftObjectPath>::Get() || StructProperty->Struct == TBaseStructure<FSoftClassPath>::Get())
		{
			AddPath(*static_cast<const FSoftObjectPath*>(Value), OutPaths);
			return;
		}
		CollectStruct(StructProperty->Struct, Value, OutPaths);
	}
	else if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
	{
		FScriptArrayHelper Helper(Array, Value);
		for (int32 Index = 0; Index < Helper.Num(); ++Index)
		{
			Collect(Array->Inner, Helper.GetRawPtr(Index), OutPaths);
		}
	}
	else if (const FSetProperty* Set = CastField<FSetProperty>(Property))
	{
		FScriptSetHelper Helper(Set, Value);
		// Indices can have holes after removals, so the loop runs to the maximum index, not the
		// element count. With slots 0 and 2 in use, it visits 0 to 2 and skips 1.
		for (int32 Index = 0; Index < Helper.GetMaxIndex(); ++Index)
		{
			if (Helper.IsValidIndex(Index))
			{
				Collect(Set->ElementProp, Helper.GetElementPtr(Index), OutPaths);
			}
		}
	}
	else if (const FMapProperty* Map = CastField<FMapProperty>(Property))
	{
		FScriptMapHelper Helper(Map, Value);
		for (int32 Index = 0; Index < Helper.GetMaxIndex(); ++Index)
		{
			if (Helper.IsValidIndex(Index))
			{
				Collect(Map->KeyProp, Helper.GetKeyPtr(Index), OutPaths);
				Collect(Map->ValueProp, Helper.GetValuePtr(Index), OutPaths);
			}
		}
	}
}
