// The engine headers most sources include, parsed once per target instead of once per source
// (quorvel_precompile_headers in QuorvelBuild.cmake). A group is taken only when the target can
// include it, so no target sees the declarations of a module it does not build against.
#pragma once

#if __has_include("CoreMinimal.h")
#include "CoreMinimal.h"
#include "Containers/StringConv.h"
#include "HAL/FileManager.h"
#include "Misc/CommandLine.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#endif

#if __has_include("UObject/UObjectGlobals.h")
#include "Misc/PackageName.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Object.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"
#endif

#if __has_include("Dom/JsonObject.h")
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Serialization/JsonSerializer.h"
#endif

#if __has_include("Engine/World.h")
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#endif
