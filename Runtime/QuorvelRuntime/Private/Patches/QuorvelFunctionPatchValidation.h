#pragma once

#include "CoreMinimal.h"

class UBlueprintGeneratedClass;
class UClass;
class UFunction;
class UQuorvelFunctionPatch;

namespace QuorvelFunctionPatches
{
	// The Blueprint-generated class a soft class path names, loaded when needed; null for an empty
	// path or any other kind of class.
	UBlueprintGeneratedClass* LoadBlueprintClass(const FSoftClassPath& Path);
	// The event executor class a replacement names, loaded when needed; null when it does not load
	// or is no event executor.
	UClass* LoadExecutorClass(const FSoftClassPath& Path);
}
