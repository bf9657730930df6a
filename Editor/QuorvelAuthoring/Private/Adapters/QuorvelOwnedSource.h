#pragma once

#include "CoreMinimal.h"
#include "Adapters/QuorvelAuthoredLayout.h"
#include "Adapters/QuorvelCaptureScope.h"
#include "Templates/Function.h"

class FProperty;
class UObject;

// The canonical property text of one object and the owned source of an asset: its authored
// subobjects, found through the references of authored properties, folded into one digest.
namespace QuorvelAssetAdapters
{
	inline constexpr int32 MaxOwnedSourceObjects = 65536;
	inline constexpr const TCHAR* MissingSourceObjectError = TEXT("QV2412: source object is missing");
	inline constexpr const TCHAR* MissingSourceRootError = TEXT("QV2412: source root or asset is missing");
	inline constexpr const TCHAR* OwnedSourceLimitError = TEXT("QV2412: owned source object limit exceeded: ");

	// Every authored property of the object as LP(name) + LP(index) + LP(value), sorted and joined.
	// Pending builds of the object are finished first, so the final state is the one captured.
	[[nodiscard]] bool TryCanonicalProperties(UObject* Object, const UObject* Root, FString& OutText, FString& OutError);
	// TryCanonicalProperties without the text: true when the capture would succeed, else false
	// with its error. For objects whose text no record holds, such as an asset's own properties.
	[[nodiscard]] bool CheckCanonicalProperties(UObject* Object, const UObject* Root, FString& OutError);
	// TryCanonicalProperties without the copies: the result the live capture scope holds while it
	// lives, or without a scope one valid until the next call on this thread. Without bText only
	// whether the text can be taken (see FCanonicalText); a check's result in a scope is filled
	// with the text in its place when the text is taken.
	const FCaptureScope::FCanonicalText& CanonicalTextOf(UObject* Object, const UObject* Root, bool bText = true);
	// The text, or the error text when the capture fails.
	FString CanonicalProperties(UObject* Object, const UObject* Root);

	// The source object, then every non-transient object inside the root that an authored property
	// of an object already collected references, breadth first.
	[[nodiscard]] bool CollectOwnedSource(UObject* Source, const UObject* Root, TArray<UObject*>& OutObjects, FString& OutError);
	// CollectOwnedSource as the live capture scope, which must exist, holds it, with the canonical
	// result of each object beside it; valid until the scope's next owned source is added.
	const FCaptureScope::FOwnedSource& OwnedSourceOf(UObject* Source, const UObject* Root);
	// Appends the objects inside the root that the value references (directly or in containers).
	void CollectOwnedReferences(const FProperty* Property, const void* Value, const UObject* Root, TArray<UObject*>& Queue, int32 Depth);
	// Calls Visit for every object the value references, directly or inside structures (their
	// authored members), arrays, sets and maps (keys, then values), down to MaxCaptureDepth.
	void VisitReferencedObjects(const FProperty* Property, const void* Value, int32 Depth, TFunctionRef<void(UObject*)> Visit);
	// The SHA-256 text of the sorted owned-source records; a missing source gives the digest of "None".
	[[nodiscard]] bool CaptureOwnedSource(UObject* Source, const UObject* Root, FString& OutDigest, FString& OutError);
}

#include "Adapters/QuorvelPropertyCapture.h"
#include "UObject/Object.h"
#include "UObject/UnrealType.h"
