#pragma once

#include "CoreTypes.h"

class UObject;
class UPackage;

// A package loaded from (or saved to) a file is attached to that file: its loaded path names it,
// and whatever reads the package from disk again (a reload, a save to where it came from, a check
// of its origin) goes there. This engine reads a package file whole when it loads it, so no file
// stays open; detaching cuts the tie that is left. The package keeps its objects, its name and its
// dirty state but names no file any more, so the file may be replaced or removed, and a later load
// by name reads whatever the name's file holds then.

// Detaches the package of InOuter (its outermost package) from its file; with null, every loaded
// package. A package that names no file is left as it is.
COREUOBJECT_API void ResetLoaders(UObject* InOuter);
// True while Package names the file it was loaded from or saved to.
COREUOBJECT_API bool IsAttachedToFile(const UPackage* Package);
