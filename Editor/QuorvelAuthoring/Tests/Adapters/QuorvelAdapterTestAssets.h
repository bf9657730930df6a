#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

// Assets for the adapter tests: each in its own package under /Game/AdapterTests, so tests in one
// process never share an object.
namespace QuorvelAdapterTests
{
	inline UPackage* MakePackage(const FString& Name)
	{
		static int32 Counter = 0;
		return CreatePackage(*FString::Printf(TEXT("/Game/AdapterTests/%s_%d"), *Name, ++Counter));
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
