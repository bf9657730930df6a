#pragma once

#include "CoreMinimal.h"

class UObject;
class UStruct;

// Types made at run time (classes, functions and structs without a native part) in package
// files: their super, flags, properties and bytecode travel as lines that begin with "@" inside
// the object's block. References are path names, resolved on load.
namespace UE::CoreUObject::PackageStructs
{
	// A type whose description is written into packages (not a native one).
	bool IsSavedStruct(const UObject* Object);

	// Appends the "@" lines of Struct; OutReferenced receives the objects they name.
	void WriteStructLines(const UStruct* Struct, FString& Body, TArray<UObject*>& OutReferenced);

	// Gives a freshly loaded type its super, flags and properties, lays it out and binds it (a
	// function also joins its class's function map). The bytecode comes later. False with the
	// reason on a malformed or unresolvable line.
	[[nodiscard]] bool ApplyLayout(UStruct* Struct, const TArray<FString>& Lines, FString& OutError);

	// Loads the bytecode line, once every object of the package exists.
	[[nodiscard]] bool ApplyScript(UStruct* Struct, const TArray<FString>& Lines, FString& OutError);
}
