/*
 * Runs the Blueprint array and map nodes whose element types are known only at run time. A thunk
 * reads the container argument as a variable, learns the element type from its property, reads any
 * further inputs with that type and passes raw addresses on to a Generic function or script
 * helper. Operands must be stepped in the order of the declared parameters, and P_FINISH follows
 * the last one before the container is touched. A wrong container or output type aborts the frame.
 */
#include "Kismet/BlueprintMapLibrary.h"
#include "Kismet/KismetArrayLibrary.h"

#include "UObject/Stack.h"
#include "UObject/UnrealType.h"

namespace
{
	// A value of a property's type for the length of a thunk (a key or item read from bytecode).
	class FThunkValue
	{
	public:
		// Allocates at least one byte, zeroed and aligned to 16, and lets the property construct
		// its value there, so types such as strings start out valid before an argument is written
		// to them.
		explicit FThunkValue(const FProperty* InProperty)
			: Property(InProperty), Memory(static_cast<uint8*>(FMemory::MallocZeroed(static_cast<SIZE_T>(FMath::Max(1, InProperty->GetSize())), 16)))
		{
			Property->InitializeValue(Memory);
		}
		~FThunkValue()
		{
			Property->DestroyValue(Memory);
			FMemory::Free(Memory);
		}
		// A copy would share Memory, and the second destructor would destroy and free the same
		// value again.
		FThunkValue(const FThunkValue&) = delete;
		FThunkValue& operator=(const FThunkValue&) = delete;
		uint8* Get() const { return Memory; }

	private:
		const FProperty* Property;
		uint8* Memory;
	};

	// The next argument of a wildcard parameter, read as ActualType: the type the thunk learnt from
	// another argument (a map's key property, an array's inner), not the declared placeholder.
	void StepWildcard(FFrame& Stack, void* Result, const FProperty* ActualType)
	{
		// Without bytecode there is no expression to evaluate, so the argument is taken from the
		// compiled-in property chain.
		if (!Stack.Code)
		{
			Stack.StepCompiledIn<FProperty>(Result);
			return;
		}
		if (const FProperty* Parameter = static_cast<const FProperty*>(Stack.PropertyChainForCompiledIn))
		{
			// StepAs reads with ActualType and is not given the declared parameter, so the chain
			// is moved on here to keep the following StepCompiledIn calls lined up with their own
			// parameters.
			Stack.PropertyChainForCompiledIn = Parameter->Next;
		}
		Stack.StepAs(Stack.Object, Result, ActualType);
	}

	// The next argument as a variable: its property and address (null when it is no variable).
	template <typename TProperty>
	TProperty* StepVariable(FFrame& Stack, void*& OutAddress)
	{
		// Cleared first: if the argument sets neither field, the address left by an earlier
		// argument would pass for this one's.
		Stack.MostRecentProperty = nullptr;
		Stack.MostRecentPropertyAddress = nullptr;
		Stack.StepCompiledIn<TProperty>(nullptr);
		OutAddress = Stack.MostRecentPropertyAddress;
		// CastField gives null for a variable of another type, so callers test the returned
		// property rather than the address alone.
		return OutAddress ? CastField<TProperty>(Stack.MostRecentProperty) : nullptr;
	}

	// The container argument came as no variable of a container type; the frame stops.
	bool RefuseMissing(FFrame& Stack, const void* Property, const TCHAR* Function, const TCHAR* What)
	{
		if (Property)
		{
			return false;
		}
		Stack.Abort(*FString::Printf(TEXT("%s was given no %s variable"), Function, What));
		return true;
	}

	// An output variable whose type differs from the container's elements would be overwritten
	// with the wrong layout; the frame stops instead.
	bool RefuseMismatch(FFrame& Stack, const FProperty* Output, const void* Address, const FProperty* Element, const TCHAR* Function)
	{
		// An int32 output for a map of FName values is refused, for example. A null property or
		// address is refused as well, since nothing could be written there.
		if (Output && Address && Output->SameType(Element))
		{
			return false;
		}
		Stack.Abort(*FString::Printf(TEXT("%s was given an output of another type than the container's"), Function));
		return true;
	}
}

bool UKismetArrayLibrary::GenericArray_Get(const void* TargetArray, const FArrayProperty* ArrayProperty, int32 Index, void* Item)
{
	FScriptArrayHelper Helper(ArrayProperty, TargetArray);
	if (!Helper.IsValidIndex(Index))
	{
		// An invalid index, such as 3 in an array of length 3, resets Item rather than leaving its
		// earlier value in place.
		ArrayProperty->Inner->ClearValue(Item);
		return false;
	}
	ArrayProperty->Inner->CopyCompleteValue(Item, Helper.GetRawPtr(Index));
	return true;
}

int32 UKismetArrayLibrary::GenericArray_Add(void* TargetArray, const FArrayProperty* ArrayProperty, const void* NewItem)
{
	FScriptArrayHelper Helper(ArrayProperty, TargetArray);
	// The slot is added before its address is taken, since growing the array may move its storage.
	const int32 Index = Helper.AddValue();
	ArrayProperty->Inner->CopyCompleteValue(Helper.GetRawPtr(Index), NewItem);
	return Index;
}

DEFINE_FUNCTION(UKismetArrayLibrary::execArray_Get)
{
	(void)Context;
	(void)RESULT_PARAM;
	void* ArrayAddress = nullptr;
	const FArrayProperty* ArrayProperty = StepVariable<FArrayProperty>(Stack, ArrayAddress);
	if (RefuseMissing(Stack, ArrayProperty, TEXT("Array_Get"), TEXT("array")))
	{
		return;
	}
	P_GET_PROPERTY(FIntProperty, Index);
	void* ItemAddress = nullptr;
	const FProperty* ItemProperty = StepVariable<FProperty>(Stack, ItemAddress);
	P_FINISH;
	// Checked after P_FINISH, once all operands have been read. The abort flag comes first so that
	// a frame already stopped is not aborted again with a second message.
	if (Stack.bAbortingExecution || RefuseMismatch(Stack, ItemProperty, ItemAddress, ArrayProperty->Inner, TEXT("Array_Get")))
	{
		return;
	}
	if (!GenericArray_Get(ArrayAddress, ArrayProperty, Index, ItemAddress))
	{
		FFrame::KismetExecutionMessage(*FString::Printf(TEXT("Attempted to access index %d from an array of length %d"), Index,
										   FScriptArrayHelper(ArrayProperty, ArrayAddress).Num()),
			ELogVerbosity::Warning);
	}
}

int32 UKismetArrayLibrary::GenericArray_Find(const void* TargetArray, const FArrayProperty* ArrayProperty, const void* ItemToFind)
{
	FScriptArrayHelper Helper(ArrayProperty, TargetArray);
	for (int32 Index = 0; Index < Helper.Num(); ++Index)
	{
		// Compares with the inner type's own equality and stops at the first match: 7 in [5, 7, 7]
		// gives 1.
		if (ArrayProperty->Inner->Identical(Helper.GetRawPtr(Index), ItemToFind))
		{
			return Index;
		}
	}
	return INDEX_NONE;
}

namespace
{
	// Array_Find and Array_Contains read the same operands; INDEX_NONE when they cannot run.
	int32 StepArrayFind(FFrame& Stack, const TCHAR* Function)
	{
		void* ArrayAddress = nullptr;
		const FArrayProperty* ArrayProperty = StepVariable<FArrayProperty>(Stack, ArrayAddress);
		if (RefuseMissing(Stack, ArrayProperty, Function, TEXT("array")))
		{
			return INDEX_NONE;
		}
		FThunkValue Item(ArrayProperty->Inner);
		StepWildcard(Stack, Item.Get(), ArrayProperty->Inner);
		P_FINISH;
		// Item was built from the array's own inner type, so Identical may compare the two
		// directly. After an abort the search is skipped because Item may hold only its initial
		// value.
		return Stack.bAbortingExecution ? INDEX_NONE : UKismetArrayLibrary::GenericArray_Find(ArrayAddress, ArrayProperty, Item.Get());
	}
}

DEFINE_FUNCTION(UKismetArrayLibrary::execArray_Find)
{
	(void)Context;
	const int32 Index = StepArrayFind(Stack, TEXT("Array_Find"));
	if (RESULT_PARAM)
	{
		*static_cast<int32*>(RESULT_PARAM) = Index;
	}
}

DEFINE_FUNCTION(UKismetArrayLibrary::execArray_Contains)
{
	(void)Context;
	const int32 Index = StepArrayFind(Stack, TEXT("Array_Contains"));
	if (RESULT_PARAM)
	{
		*static_cast<bool*>(RESULT_PARAM) = Index != INDEX_NONE;
	}
}

DEFINE_FUNCTION(UKismetArrayLibrary::execArray_Length)
{
	(void)Context;
	void* ArrayAddress = nullptr;
	const FArrayProperty* ArrayProperty = StepVariable<FArrayProperty>(Stack, ArrayAddress);
	if (RefuseMissing(Stack, ArrayProperty, TEXT("Array_Length"), TEXT("array")))
	{
		return;
	}
	P_FINISH;
	if (RESULT_PARAM && !Stack.bAbortingExecution)
	{
		*static_cast<int32*>(RESULT_PARAM) = FScriptArrayHelper(ArrayProperty, ArrayAddress).Num();
	}
}

DEFINE_FUNCTION(UKismetArrayLibrary::execArray_Add)
{
	(void)Context;
	void* ArrayAddress = nullptr;
	const FArrayProperty* ArrayProperty = StepVariable<FArrayProperty>(Stack, ArrayAddress);
	if (RefuseMissing(Stack, ArrayProperty, TEXT("Array_Add"), TEXT("array")))
	{
		return;
	}
	FThunkValue NewItem(ArrayProperty->Inner);
	StepWildcard(Stack, NewItem.Get(), ArrayProperty->Inner);
	P_FINISH;
	if (Stack.bAbortingExecution)
	{
		return;
	}
	const int32 Index = GenericArray_Add(ArrayAddress, ArrayProperty, NewItem.Get());
	if (RESULT_PARAM)
	{
		*static_cast<int32*>(RESULT_PARAM) = Index;
	}
}

void UBlueprintMapLibrary::GenericMap_Add(void* TargetMap, const FMapProperty* MapProperty, const void* Key, const void* Value)
{
	FScriptMapHelper(MapProperty, TargetMap).AddPair(Key, Value);
}

bool UBlueprintMapLibrary::GenericMap_Find(const void* TargetMap, const FMapProperty* MapProperty, const void* Key, void* OutValue)
{
	FScriptMapHelper Helper(MapProperty, TargetMap);
	const int32 Index = Helper.FindMapIndexWithKey(Key);
	if (Index == INDEX_NONE)
	{
		// OutValue may be null when only the presence of the key matters; otherwise a miss clears
		// it, so no value from an earlier lookup remains.
		if (OutValue)
		{
			MapProperty->ValueProp->ClearValue(OutValue);
		}
		return false;
	}
	if (OutValue)
	{
		MapProperty->ValueProp->CopyCompleteValue(OutValue, Helper.GetValuePtr(Index));
	}
	return true;
}

DEFINE_FUNCTION(UBlueprintMapLibrary::execMap_Add)
{
	(void)Context;
	(void)RESULT_PARAM;
	void* MapAddress = nullptr;
	const FMapProperty* MapProperty = StepVariable<FMapProperty>(Stack, MapAddress);
	if (RefuseMissing(Stack, MapProperty, TEXT("Map_Add"), TEXT("map")))
	{
		return;
	}
	// The key and value are built in the thunk's own memory, so the map is changed only after both
	// arguments are read without an abort.
	FThunkValue Key(MapProperty->KeyProp);
	StepWildcard(Stack, Key.Get(), MapProperty->KeyProp);
	FThunkValue Value(MapProperty->ValueProp);
	StepWildcard(Stack, Value.Get(), MapProperty->ValueProp);
	P_FINISH;
	if (!Stack.bAbortingExecution)
	{
		GenericMap_Add(MapAddress, MapProperty, Key.Get(), Value.Get());
	}
}

DEFINE_FUNCTION(UBlueprintMapLibrary::execMap_Find)
{
	(void)Context;
	void* MapAddress = nullptr;
	const FMapProperty* MapProperty = StepVariable<FMapProperty>(Stack, MapAddress);
	if (RefuseMissing(Stack, MapProperty, TEXT("Map_Find"), TEXT("map")))
	{
		return;
	}
	FThunkValue Key(MapProperty->KeyProp);
	StepWildcard(Stack, Key.Get(), MapProperty->KeyProp);
	void* ValueAddress = nullptr;
	const FProperty* ValueProperty = StepVariable<FProperty>(Stack, ValueAddress);
	P_FINISH;
	if (Stack.bAbortingExecution || RefuseMismatch(Stack, ValueProperty, ValueAddress, MapProperty->ValueProp, TEXT("Map_Find")))
	{
		return;
	}
	const bool bFound = GenericMap_Find(MapAddress, MapProperty, Key.Get(), ValueAddress);
	if (RESULT_PARAM)
	{
		*static_cast<bool*>(RESULT_PARAM) = bFound;
	}
}

DEFINE_FUNCTION(UBlueprintMapLibrary::execMap_Contains)
{
	(void)Context;
	void* MapAddress = nullptr;
	const FMapProperty* MapProperty = StepVariable<FMapProperty>(Stack, MapAddress);
	if (RefuseMissing(Stack, MapProperty, TEXT("Map_Contains"), TEXT("map")))
	{
		return;
	}
	FThunkValue Key(MapProperty->KeyProp);
	StepWildcard(Stack, Key.Get(), MapProperty->KeyProp);
	P_FINISH;
	if (RESULT_PARAM && !Stack.bAbortingExecution)
	{
		*static_cast<bool*>(RESULT_PARAM) = FScriptMapHelper(MapProperty, MapAddress).FindMapIndexWithKey(Key.Get()) != INDEX_NONE;
	}
}

DEFINE_FUNCTION(UBlueprintMapLibrary::execMap_Remove)
{
	(void)Context;
	void* MapAddress = nullptr;
	const FMapProperty* MapProperty = StepVariable<FMapProperty>(Stack, MapAddress);
	if (RefuseMissing(Stack, MapProperty, TEXT("Map_Remove"), TEXT("map")))
	{
		return;
	}
	FThunkValue Key(MapProperty->KeyProp);
	StepWildcard(Stack, Key.Get(), MapProperty->KeyProp);
	P_FINISH;
	// Stays false when the key is absent or the frame has aborted, and is still written in both
	// cases.
	bool bRemoved = false;
	if (!Stack.bAbortingExecution)
	{
		FScriptMapHelper Helper(MapProperty, MapAddress);
		const int32 Index = Helper.FindMapIndexWithKey(Key.Get());
		if (Index != INDEX_NONE)
		{
			Helper.RemoveAt(Index);
			bRemoved = true;
		}
	}
	if (RESULT_PARAM)
	{
		*static_cast<bool*>(RESULT_PARAM) = bRemoved;
	}
}

void UBlueprintMapLibrary::GenericMap_Keys(const void* TargetMap, const FMapProperty* MapProperty, void* Keys, const FArrayProperty* ArrayProperty)
{
	FScriptMapHelper Map(MapProperty, TargetMap);
	FScriptArrayHelper Array(ArrayProperty, Keys);
	// Drops the earlier contents and reserves room for Map.Num() keys, so the additions below need
	// not grow the array.
	Array.EmptyValues(Map.Num());
	// Map slots can have gaps, so the loop runs to GetMaxIndex and not to Num. With three pairs
	// added and the middle one removed, Num is 2 and GetMaxIndex is 3; slot 1 is skipped and the
	// keys of slots 0 and 2 are copied.
	for (int32 Index = 0; Index < Map.GetMaxIndex(); ++Index)
	{
		if (Map.IsValidIndex(Index))
		{
			const int32 Added = Array.AddValue();
			ArrayProperty->Inner->CopyCompleteValue(Array.GetRawPtr(Added), Map.GetKeyPtr(Index));
		}
	}
}

DEFINE_FUNCTION(UBlueprintMapLibrary::execMap_Keys)
{
	(void)Context;
	(void)RESULT_PARAM;
	void* MapAddress = nullptr;
	const FMapProperty* MapProperty = StepVariable<FMapProperty>(Stack, MapAddress);
	if (RefuseMissing(Stack, MapProperty, TEXT("Map_Keys"), TEXT("map")))
	{
		return;
	}
	void* KeysAddress = nullptr;
	const FArrayProperty* KeysProperty = StepVariable<FArrayProperty>(Stack, KeysAddress);
	P_FINISH;
	// The order matters: RefuseMissing must pass before KeysProperty->Inner is read, and the inner
	// type must match the key type before keys are copied as raw values.
	if (Stack.bAbortingExecution || RefuseMissing(Stack, KeysProperty, TEXT("Map_Keys"), TEXT("array"))
		|| RefuseMismatch(Stack, KeysProperty->Inner, KeysAddress, MapProperty->KeyProp, TEXT("Map_Keys")))
	{
		return;
	}
	GenericMap_Keys(MapAddress, MapProperty, KeysAddress, KeysProperty);
}
