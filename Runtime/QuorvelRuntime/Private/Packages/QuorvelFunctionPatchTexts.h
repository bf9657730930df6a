#pragma once

#include "CoreMinimal.h"

class FProperty;
class UClass;
class UFunction;
class UObject;
struct FGuid;

// Texts of function patches. A text that ends in ": " is followed by the item it names.
namespace QuorvelFunctionPatchMessages
{
	inline constexpr const TCHAR* InvalidPatch = TEXT("QV1640: invalid or unauthorized Blueprint function patch");
	inline constexpr const TCHAR* HostNotEditable = TEXT("QV1640: host Blueprint is no longer editable");
	inline constexpr const TCHAR* ManifestMismatch = TEXT("QV1640: function patch identity or target differs from the manifest");
	// "QV1641: ..." + target class path + " :: " + function name.
	inline constexpr const TCHAR* SignatureOrPermission = TEXT("QV1641: function patch signature or permission differs: ");
	inline constexpr const TCHAR* ParameterLayout = TEXT("QV1641: function parameter layout differs: ");
	inline constexpr const TCHAR* MissingHostFunction = TEXT("QV1643: function body references a missing host function: ");
	inline constexpr const TCHAR* IncompatibleHostProperty = TEXT("QV1643: function body references an incompatible host property: ");
	inline constexpr const TCHAR* LocalNotRebound = TEXT("QV1643: function local cannot be rebound: ");
	inline constexpr const TCHAR* MalformedBody = TEXT("QV1643: function body bytecode is malformed: ");
	inline constexpr const TCHAR* DefaultPermission = TEXT("QV1644: default-value patch permission or field differs: ");
	inline constexpr const TCHAR* DefaultImport = TEXT("QV1644: default-value patch cannot be imported: ");
	inline constexpr const TCHAR* DependencyFailed = TEXT("QV1645: function patch dependency failed");
	// Logged with the host function's path name and the Mod id.
	inline constexpr const TCHAR* ExecutorUnavailableFormat = TEXT("QV1662: active event executor unavailable: %s :: %s");
	inline constexpr const TCHAR* FunctionConflict =
		TEXT("The first valid function implementation in Mod order wins; later implementations with the same name are skipped");
	inline constexpr const TCHAR* DefaultConflict =
		TEXT("The first valid default-value change in Mod order wins; later changes to the same property are skipped");
}

// Limits of one patch asset.
namespace QuorvelFunctionPatchLimits
{
	inline constexpr int32 MaxFunctions = 4096;
	inline constexpr int32 MaxDefaults = 4096;
	inline constexpr int32 MaxDefaultValueLength = 1048576;
}

// Text forms that the editor writes and the runtime compares.
namespace QuorvelFunctionPatchText
{
	// Parameter flags that a function signature text records: const, parameter, out, return and
	// reference.
	inline constexpr uint64 SignatureFlagMask = 0x8000582ull;

	// "/QV_" + the GUID's 32 lower-case hexadecimal digits + "/".
	FString NamespaceRoot(const FGuid& ModGuid);
	// "Name(" + "param:type:flags;" per parameter, the return value included + ")".
	FString FunctionSignature(const UFunction* Function);
	// The property's type word without extended text ("float", "TArray").
	FString DefaultValueSignature(const FProperty* Property);
	// The host class path + "::" + the property path: the key of a default route.
	FString DefaultKey(const UClass* Class, const FString& PropertyPath);
	// A name of Base with a number suffix that no object inside Outer has, numbered from a running
	// counter as the engine numbers new objects, so that making many copies stays linear.
	FName UniqueName(UObject* Outer, const TCHAR* Base);
}
