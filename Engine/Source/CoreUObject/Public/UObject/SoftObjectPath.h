#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class UClass;

// A path to an object that may not be loaded: "/Game/Pkg.Obj" plus an optional sub-path
// ("/Game/Pkg.Obj:Sub.Inner").
struct COREUOBJECT_API FSoftObjectPath
{
	FSoftObjectPath() = default;
	FSoftObjectPath(const FString& Path) { SetPath(Path); }
	FSoftObjectPath(const TCHAR* Path) { SetPath(FString(Path)); }
	FSoftObjectPath(const UObject* Object);
	FSoftObjectPath(FName InAssetPathName, FString InSubPathString)
		: AssetPathName(InAssetPathName), SubPathString(MoveTemp(InSubPathString))
	{
	}

	// Accepts "/P.O", "/P.O:Sub" and the class-prefixed export form "Class'/P.O'"; "None" and
	// empty text give the null path.
	void SetPath(const FString& Path);
	void Reset()
	{
		AssetPathName = NAME_None;
		SubPathString.Empty();
	}

	FString ToString() const;
	FName GetAssetPathName() const { return AssetPathName; }
	FString GetAssetPathString() const { return AssetPathName.IsNone() ? FString() : AssetPathName.ToString(); }
	const FString& GetSubPathString() const { return SubPathString; }
	// "/Game/Pkg".
	FString GetLongPackageName() const;
	// "Obj".
	FString GetAssetName() const;
	bool IsValid() const { return !AssetPathName.IsNone(); }
	bool IsNull() const { return AssetPathName.IsNone(); }
	bool IsAsset() const { return IsValid() && SubPathString.IsEmpty(); }
	bool IsSubobject() const { return IsValid() && !SubPathString.IsEmpty(); }

	// The object if it is in memory; nothing is loaded.
	UObject* ResolveObject() const;
	// The object, loading its package when needed.
	UObject* TryLoad() const;

	friend bool operator==(const FSoftObjectPath& A, const FSoftObjectPath& B)
	{
		return A.AssetPathName == B.AssetPathName && A.SubPathString.Equals(B.SubPathString, ESearchCase::IgnoreCase);
	}
	friend bool operator!=(const FSoftObjectPath& A, const FSoftObjectPath& B) { return !(A == B); }
	friend uint32 GetTypeHash(const FSoftObjectPath& Path) { return HashCombineFast(GetTypeHash(Path.AssetPathName), GetTypeHash(Path.SubPathString)); }

private:
	FName AssetPathName;
	FString SubPathString;
};

struct COREUOBJECT_API FSoftClassPath : public FSoftObjectPath
{
	using FSoftObjectPath::FSoftObjectPath;
	FSoftClassPath() = default;
	FSoftClassPath(const UClass* Class);
	UClass* ResolveClass() const;
	// The class, loading its package when needed; null when the path names no class.
	UClass* TryLoadClass(const UClass* BaseClass = nullptr) const;
};
