#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"
#include "UObject/Package.h"

// A name for a new object of Class inside Outer that no object there uses yet: the base name (the
// class name when none) with the next free number ("Widget_0", "Widget_1", ...).
COREUOBJECT_API FName MakeUniqueObjectName(UObject* Outer, const UClass* Class, FName BaseName = NAME_None);

// Creates an object. A none name gets a unique one; a name used in the outer by an object of the
// same class replaces nothing: the call fails a check (objects are never silently reused).
// Properties start from Template when given, else from the class default object.
COREUOBJECT_API UObject* StaticConstructObject(const UClass* Class, UObject* Outer, FName Name, EObjectFlags Flags = RF_NoFlags,
	UObject* Template = nullptr);

template <typename T>
T* NewObject(UObject* Outer = nullptr)
{
	return static_cast<T*>(StaticConstructObject(T::StaticClass(), Outer, NAME_None));
}
template <typename T>
T* NewObject(UObject* Outer, const UClass* Class, FName Name = NAME_None, EObjectFlags Flags = RF_NoFlags, UObject* Template = nullptr)
{
	checkf(Class && Class->IsChildOf(T::StaticClass()), TEXT("NewObject may only be called with a class derived from the asked type"));
	return static_cast<T*>(StaticConstructObject(Class, Outer, Name, Flags, Template));
}
template <typename T>
T* NewObject(UObject* Outer, FName Name, EObjectFlags Flags = RF_NoFlags, UObject* Template = nullptr)
{
	return static_cast<T*>(StaticConstructObject(T::StaticClass(), Outer, Name, Flags, Template));
}

template <typename T>
const T* GetDefault()
{
	return static_cast<const T*>(T::StaticClass()->GetDefaultObject());
}
template <typename T>
T* GetMutableDefault()
{
	return static_cast<T*>(T::StaticClass()->GetDefaultObject());
}

// Copies Source (and every object inside it) into DestOuter. The copies keep the flags of their
// originals within FlagMask; the top copy takes DestClass when given (properties that both
// classes have are copied). References among the copied objects point to the copies.
COREUOBJECT_API UObject* StaticDuplicateObject(const UObject* SourceObject, UObject* DestOuter, FName DestName = NAME_None,
	EObjectFlags FlagMask = RF_AllFlags, UClass* DestClass = nullptr);

template <typename T>
T* DuplicateObject(const T* SourceObject, UObject* Outer, FName Name = NAME_None)
{
	return SourceObject ? static_cast<T*>(StaticDuplicateObject(SourceObject, Outer, Name)) : nullptr;
}

// Replaces, inside the reflected properties of Target, every reference found in the map.
COREUOBJECT_API void ReplaceObjectReferences(UObject* Target, const TMap<UObject*, UObject*>& ReplacementMap);

enum ELoadFlags : uint32
{
	LOAD_None = 0x00000000,
	LOAD_NoWarn = 0x00000008,
	LOAD_Quiet = 0x00002000,
	LOAD_NoRedirects = 0x00100000,
};

// Loads a package from its file (a package already in memory is returned as it is). Null when
// the file is missing, unreadable, from a newer engine or malformed.
COREUOBJECT_API UPackage* LoadPackage(UPackage* InOuter, const TCHAR* InLongPackageNameOrFilename, uint32 LoadFlags = LOAD_None);
// Finds the object, loading its package when needed; null when missing or not of Class.
COREUOBJECT_API UObject* StaticLoadObject(UClass* Class, UObject* InOuter, const TCHAR* Name, const TCHAR* Filename = nullptr, uint32 LoadFlags = LOAD_None);
// The class, loading its package when needed; null when missing or not derived from BaseClass.
COREUOBJECT_API UClass* StaticLoadClass(UClass* BaseClass, UObject* InOuter, const TCHAR* Name, const TCHAR* Filename = nullptr, uint32 LoadFlags = LOAD_None);

template <typename T>
T* LoadObject(UObject* Outer, const TCHAR* Name, const TCHAR* Filename = nullptr, uint32 LoadFlags = LOAD_None)
{
	return static_cast<T*>(StaticLoadObject(T::StaticClass(), Outer, Name, Filename, LoadFlags));
}
template <typename T>
UClass* LoadClass(UObject* Outer, const TCHAR* Name, const TCHAR* Filename = nullptr, uint32 LoadFlags = LOAD_None)
{
	return StaticLoadClass(T::StaticClass(), Outer, Name, Filename, LoadFlags);
}

// Finds a package by its long name, or makes it (newly created, dirty).
COREUOBJECT_API UPackage* CreatePackage(const TCHAR* PackageName);
COREUOBJECT_API UPackage* FindPackage(UObject* InOuter, const TCHAR* PackageName);
// "/Engine/Transient", always present.
COREUOBJECT_API UPackage* GetTransientPackage();

// Finds an object in memory (nothing is loaded). Path is a full path ("/Pkg.Obj:Sub") when
// Outer is null, else a name or relative path inside Outer. "Class'/Pkg.Obj'" is accepted.
COREUOBJECT_API UObject* StaticFindObject(const UClass* Class, UObject* Outer, const TCHAR* Name, bool bExactClass = false);
COREUOBJECT_API UObject* StaticFindObjectFast(const UClass* Class, UObject* Outer, FName Name, bool bExactClass = false);
COREUOBJECT_API UObject* StaticFindObjectFastInternal(const UClass* Class, const UObject* Outer, FName Name, bool bExactClass = false);

template <typename T>
T* FindObject(UObject* Outer, const TCHAR* Name, bool bExactClass = false)
{
	return static_cast<T*>(StaticFindObject(T::StaticClass(), Outer, Name, bExactClass));
}
template <typename T>
T* FindObject(UObject* Outer, const FString& Name, bool bExactClass = false)
{
	return FindObject<T>(Outer, *Name, bExactClass);
}
template <typename T>
T* FindObjectFast(UObject* Outer, FName Name, bool bExactClass = false)
{
	return static_cast<T*>(StaticFindObjectFast(T::StaticClass(), Outer, Name, bExactClass));
}
COREUOBJECT_API UObject* FindObjectWithOuter(const UObject* Outer, const UClass* ClassToLookFor = nullptr, FName NameToLookFor = NAME_None);

// Objects whose outer is Outer (and, when nested, objects inside those), in creation order.
COREUOBJECT_API void GetObjectsWithOuter(const UObject* Outer, TArray<UObject*>& Results, bool bIncludeNestedObjects = true,
	EObjectFlags ExclusionFlags = RF_NoFlags, EInternalObjectFlags ExclusionInternalFlags = EInternalObjectFlags::None);
COREUOBJECT_API void ForEachObjectWithOuter(const UObject* Outer, TFunctionRef<void(UObject*)> Operation, bool bIncludeNestedObjects = true,
	EObjectFlags ExclusionFlags = RF_NoFlags, EInternalObjectFlags ExclusionInternalFlags = EInternalObjectFlags::None);
// The objects saved in the package: those inside it (at any depth when nested) that have no
// external package of their own, then the external objects whose package it is, each followed by
// what it holds when nested.
COREUOBJECT_API void GetObjectsWithPackage(const UPackage* Package, TArray<UObject*>& Results, bool bIncludeNestedObjects = true,
	EObjectFlags ExclusionFlags = RF_NoFlags, EInternalObjectFlags ExclusionInternalFlags = EInternalObjectFlags::None);
// The packages whose folder (the name up to its last "/", the whole name without one) is Path or,
// when recursive, lies under it ("/Game/A" is under "/Game"), compared ignoring case; found from
// the folders' lists without reading any other object. Folder by folder, each before the folders
// under it, each folder's packages in creation order.
COREUOBJECT_API void GetPackagesInPath(const FString& Path, bool bRecursive, TArray<UPackage*>& OutPackages);
COREUOBJECT_API void GetObjectsOfClass(const UClass* ClassToLookFor, TArray<UObject*>& Results, bool bIncludeDerivedClasses = true,
	EObjectFlags ExcludeFlags = RF_ClassDefaultObject);
// Every object of the class (or of a class derived from it), in slot order, told by the object
// table without reading the other objects; objects in a garbage or unreachable state are visited
// unless ExclusionInternalFlags names them.
COREUOBJECT_API void ForEachObjectOfClass(const UClass* ClassToLookFor, TFunctionRef<void(UObject*)> Operation, bool bIncludeDerivedClasses = true,
	EObjectFlags ExclusionFlags = RF_ClassDefaultObject, EInternalObjectFlags ExclusionInternalFlags = EInternalObjectFlags::None);

// Class names: "/Script/Engine.Actor", or a short name searched in every script package.
COREUOBJECT_API UClass* FindFirstClass(const TCHAR* ClassName);
