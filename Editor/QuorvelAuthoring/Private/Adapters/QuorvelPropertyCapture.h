#pragma once

#include "CoreMinimal.h"

class FProperty;
class UObject;
class UScriptStruct;

// The canonical text of one property value. Equal authored values give equal texts: sets and maps
// are written in one order whatever their storage, references to objects inside the asset are
// written relative to it, and float and double values use the shortest text that reads back to
// the same value, also inside the engine's math structures. After the first error every further
// value is the empty text, so the first error is the one a capture reports.
namespace QuorvelAssetAdapters
{
	inline constexpr int32 MaxCaptureDepth = 32;
	inline constexpr int32 VectorArrayCacheMaxEntries = 256;
	inline constexpr int64 VectorArrayCacheMaxBytes = 33554432;
	inline constexpr int32 VectorArrayCacheMinElements = 16;
	inline constexpr int32 VectorArrayCacheMaxDepth = 30;

	inline constexpr const TCHAR* MissingValueError = TEXT("QV2412: source value address is missing: ");
	inline constexpr const TCHAR* NestingLimitError = TEXT("QV2412: source nesting limit exceeded: ");
	inline constexpr const TCHAR* MissingSetEntryError = TEXT("QV2412: source set entry is missing: ");
	inline constexpr const TCHAR* SetChangedError = TEXT("QV2412: source set changed during capture: ");
	inline constexpr const TCHAR* MissingMapEntryError = TEXT("QV2412: source map entry is missing: ");
	inline constexpr const TCHAR* MapChangedError = TEXT("QV2412: source map changed during capture: ");

	FString CapturePropertyValue(const FProperty* Property, const void* Value, UObject* Owner, const UObject* Root, int32 Depth, FString& OutError);
	// The SHA-256 text of a canonical text, its letter case folded unless bKeepCase: what an exact
	// comparison of a value compares, with case as its exported text compares.
	FString CanonicalDigest(const FString& CanonicalText, bool bKeepCase);
	// Sets OutError exactly as CapturePropertyValue would, without writing any text.
	void CheckPropertyValue(const FProperty* Property, const void* Value, UObject* Owner, const UObject* Root, int32 Depth, FString& OutError);
	// AppendLengthPrefixed(Out, CapturePropertyValue(...)); a leaf or a reference is written without
	// a temporary text.
	void AppendLengthPrefixedValue(FString& Out, const FProperty* Property, const void* Value, UObject* Owner, const UObject* Root, int32 Depth, FString& OutError);

	// How a property's values are captured, which the property alone decides: worked out once for
	// a property whose values are captured many times.
	enum class EValueShape : uint8
	{
		Composite,
		SoftReference,
		Reference,
		Float,
		// An integer that is not an enumeration's storage: its export is its decimal text.
		Integer,
		Leaf,
	};
	struct FValueShape
	{
		EValueShape Kind = EValueShape::Composite;
		bool bMayBeRigVMPinName = true;
	};
	EValueShape KindOfValue(const FProperty* Property);
	FValueShape ShapeOfValue(const FProperty* Property);
	// The same with the property's shape given.
	void AppendLengthPrefixedValue(
		FString& Out, const FProperty* Property, FValueShape Shape, const void* Value, UObject* Owner, const UObject* Root, int32 Depth, FString& OutError);

	// The structure entries of a value of the structure, as a structure property at depth 0 writes them.
	FString CaptureStructValue(const UScriptStruct* Struct, const void* Value, UObject* Owner, const UObject* Root, FString& OutError);

	// "None", "$Asset" for the root, "$Asset/" + the path below the root for an object inside it,
	// otherwise the object's path name.
	FString ObjectIdentity(const UObject* Object, const UObject* Root);
	void AppendObjectIdentity(FString& Out, const UObject* Object, const UObject* Root);

	// Whether a structure field or property is left out of capture (transient, deprecated,
	// skip-serialization or derived state).
	bool IsSkippedProperty(const FProperty* Property);

	// The vector array text cache: large arrays of core math vectors keyed by a digest of their bytes.
	struct FVectorArrayCacheStats
	{
		int32 Entries = 0;
		int64 AccountedBytes = 0;
	};
	FVectorArrayCacheStats GetVectorArrayCacheStats();
	void ResetVectorArrayCache();
}
