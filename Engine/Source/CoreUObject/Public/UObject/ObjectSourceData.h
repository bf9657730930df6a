#pragma once

#include "CoreMinimal.h"

class FArchive;
class UObject;

// Data an object keeps beside its reflected properties that its package saves with it: an asset's
// imported source (mesh LODs, sound samples). A native class registers one serializer by its path
// name; an object of that class, or of a class derived from it, writes the data into a "Data" line
// of its package, and reads it back after its properties when the package loads.
struct COREUOBJECT_API FObjectSourceData
{
	// Writes the object's source data into a saving archive, or reads it from a loading one; a
	// reader sets the archive's error on malformed bytes.
	using FSerializer = void (*)(UObject& Object, FArchive& Ar);

	// Registers (or replaces) the serializer of the class with this path ("/Script/Module.Class").
	static void Register(const TCHAR* ClassPath, FSerializer Serializer);
	// The serializer of the object's class or of its nearest parent class that has one; null when
	// none has.
	static FSerializer Find(const UObject& Object);
	// Whether a loading archive still holds Count items of at least ItemSize bytes each; sets the
	// archive's error when it does not, so a hostile count never allocates.
	static bool HasRoomFor(FArchive& Ar, int64 Count, int64 ItemSize);
};
