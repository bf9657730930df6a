#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

// Assets for the adapter tests: each in its own package under /Game/AdapterTests, so tests in one
// process never share an object. The packages a test made are discarded when it ends, so no later
// test finds them loaded (dirty, or holding source data that cannot be saved).
namespace QuorvelAdapterTests
{
	// Discards Package whole when the running test ends.
	void DiscardAtTestEnd(UPackage* Package);

	inline UPackage* MakePackage(const FString& Name)
	{
		static int32 Counter = 0;
		UPackage* Package = CreatePackage(*FString::Printf(TEXT("/Game/AdapterTests/%s_%d"), *Name, ++Counter));
		DiscardAtTestEnd(Package);
		return Package;
	}

	template <typename T>
	T* MakeAsset(const TCHAR* Name)
	{
		return NewObject<T>(MakePackage(Name), FName(Name), RF_Public | RF_Standalone);
	}

	template <typename T>
	T* MakeAsset(UClass* Class, const TCHAR* Name)
	{
		return NewObject<T>(MakePackage(Name), Class, FName(Name), RF_Public | RF_Standalone);
	}
}
