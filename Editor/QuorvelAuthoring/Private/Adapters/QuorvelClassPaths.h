#pragma once

#include "CoreMinimal.h"

class UObject;
class UStruct;

// Class and structure tests by engine path name ("/Script/Engine.SoundWave"), ignoring case, so
// the adapters can recognise engine types by the names the engine gives them.
namespace QuorvelAssetAdapters
{
	bool IsPath(const UStruct* Struct, const TCHAR* Path);
	// The struct or one of its parents has the path name.
	bool DerivesFromPath(const UStruct* Struct, const TCHAR* Path);
	// The object's class or one of its parents has the path name.
	bool IsInstanceOfPath(const UObject* Object, const TCHAR* Path);
	// The structure lies in "/Script/CoreUObject" and its name equals one of the names as engine
	// names (ignoring case).
	bool IsCoreUObjectStruct(const UStruct* Struct, TArrayView<const TCHAR* const> Names);
}
