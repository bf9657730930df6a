#pragma once

#include "CoreMinimal.h"

class FProperty;
class UObject;

// A patched value kept as text, to be given back when the Mods that changed it are gone.
namespace QuorvelWholeValueText
{
	// The value as complete property text with PortFlags: written whatever the value, so that a
	// zero or empty value comes back too. The engine prints the numbers of its math structures
	// with six decimals: a value holding floating-point numbers is written in its saved form, which
	// reads back exactly.
	FString Export(const FProperty& Property, const void* Address, UObject* Owner, int32 PortFlags);
}
