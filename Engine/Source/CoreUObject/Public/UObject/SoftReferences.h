#pragma once

#include "CoreMinimal.h"
#include "UObject/SoftObjectPath.h"

class FProperty;
class UStruct;

// The soft references inside reflected values: soft object and class pointers, soft paths, lazy
// pointers (by their path, loaded or not) and weak pointers (only to objects in memory).
namespace UE::CoreUObject::SoftReferences
{
	// Appends the non-null paths inside one value of Property, through structs, arrays, sets and
	// maps.
	COREUOBJECT_API void Collect(const FProperty* Property, const void* Value, TArray<FSoftObjectPath>& OutPaths);
	// The same for every property of one struct value.
	COREUOBJECT_API void CollectInStruct(const UStruct* Struct, const void* Data, TArray<FSoftObjectPath>& OutPaths);

	// While one lives on a thread, the reference collectors of that thread also hand the soft
	// references inside the struct values they visit to Sink: a package save reaches values that
	// only their own property knows how to walk (the rows of a table) that way.
	class COREUOBJECT_API FCollectScope
	{
	public:
		explicit FCollectScope(TArray<FSoftObjectPath>& Sink);
		~FCollectScope();
		FCollectScope(const FCollectScope&) = delete;
		FCollectScope& operator=(const FCollectScope&) = delete;

	private:
		TArray<FSoftObjectPath>* Previous;
	};
	// The sink of the innermost scope on this thread, or null.
	TArray<FSoftObjectPath>* GetSink();
}
