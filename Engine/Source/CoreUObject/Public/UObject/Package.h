#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"

enum EPackageFlags : uint32
{
	PKG_None = 0x00000000,
	PKG_NewlyCreated = 0x00000001,
	PKG_ClientOptional = 0x00000002,
	PKG_ServerSideOnly = 0x00000004,
	PKG_CompiledIn = 0x00000010,
	PKG_ForDiffing = 0x00000020,
	PKG_EditorOnly = 0x00000040,
	PKG_Developer = 0x00000080,
	PKG_ContainsMapData = 0x00004000,
	PKG_PlayInEditor = 0x00100000,
	PKG_ContainsScript = 0x00200000,
	PKG_ContainsMap = 0x00020000,
};
ENUM_CLASS_FLAGS(EPackageFlags)

// The outermost object of every object path ("/Game/Maps/Start").
class COREUOBJECT_API UPackage : public UObject
{
	DECLARE_CLASS(UPackage, UObject, CLASS_Native, "/Script/CoreUObject")
public:
	void SetDirtyFlag(bool bIsDirty) { bDirty = bIsDirty; }
	bool IsDirty() const { return bDirty; }
	EPackageFlags GetPackageFlags() const { return PackageFlags; }
	void SetPackageFlags(EPackageFlags Flags) { PackageFlags = EPackageFlags(PackageFlags | Flags); }
	void ClearPackageFlags(EPackageFlags Flags) { PackageFlags = EPackageFlags(PackageFlags & ~Flags); }
	bool HasAnyPackageFlags(EPackageFlags Flags) const { return (PackageFlags & Flags) != 0; }
	bool IsNewlyCreated() const { return HasAnyPackageFlags(PKG_NewlyCreated); }
	// The file the package was loaded from or saved to.
	FName GetLoadedPath() const { return LoadedPath; }
	void SetLoadedPath(FName InPath) { LoadedPath = InPath; }
	// Objects directly inside the package that are assets.
	bool ContainsAsset() const;

private:
	bool bDirty = false;
	EPackageFlags PackageFlags = PKG_None;
	FName LoadedPath;
};
