#pragma once

#include "CoreMinimal.h"

class FProperty;
class UStruct;

// Property paths of patches: property names joined by "." (empty segments ignored), each further
// name a member of the struct-typed property named before it.
namespace QuorvelPropertyPath
{
	// Which properties a path may pass through or end at.
	using FAccept = bool (*)(const FProperty& Property);

	// Resolves Path from Struct, whose value starts at Base: the last property, with OutAddress set
	// to its value. Null (OutAddress untouched) when the path has no segment or more than
	// MaxSegments, a segment names no property of the current struct (its parents and deprecated
	// members included) or one that Accept refuses, or a segment but the last is not a struct
	// property. Names are only looked up, never added to the name table, so any text is safe.
	FProperty* Resolve(const UStruct* Struct, uint8* Base, const FString& Path, int32 MaxSegments, FAccept Accept, uint8*& OutAddress);
}
