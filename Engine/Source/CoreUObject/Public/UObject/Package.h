#pragma once

#include "CoreMinimal.h"
#include "Misc/OutputDevice.h"
#include "Delegates/Delegate.h"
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

enum ESaveFlags : uint32
{
	SAVE_None = 0x00000000,
	SAVE_NoError = 0x00000001,
	SAVE_FromAutosave = 0x00000002,
	SAVE_KeepDirty = 0x00000004,
	SAVE_Async = 0x00000010,
	SAVE_Unversioned = 0x00000020,
};

// What a listener of a finished save learns beyond the file and the package.
class FObjectPostSaveContext
{
public:
	FObjectPostSaveContext(const FString& InTargetFilename, uint32 InSaveFlags)
		: TargetFilename(InTargetFilename), SaveFlags(InSaveFlags)
	{
	}
	const FString& GetTargetFilename() const { return TargetFilename; }
	uint32 GetSaveFlags() const { return SaveFlags; }
	// A save made by a build step rather than by a person (never, here: no cook runs).
	bool IsProceduralSave() const { return false; }

private:
	FString TargetFilename;
	uint32 SaveFlags;
};

struct FSavePackageArgs
{
	EObjectFlags TopLevelFlags = RF_NoFlags;
	uint32 SaveFlags = SAVE_None;
	bool bWarnOfLongFilename = true;
	FOutputDevice* Error = nullptr;
};

// Package files: a binary summary, then a deterministic UTF-8 text body.
//   uint32 tag 0x9E2A83C1, int32 legacy version -8, int32 UE3 version 864, int32 UE4 version,
//   int32 UE5 version, int32 licensee version 0, uint16 major, minor and patch and uint32
//   changelist of the engine that saved it, int32 body size; then the body.
// The body opens with the line "TextPackage 1", then lists the package's dependencies on other
// packages (game or editor-only) and every object that is not transient, outers before the
// objects inside them, with the export text of each property that differs from the class
// defaults and, for assets, their asset registry tags ("Tag" lines).
namespace UE::CoreUObject::PackageFormat
{
	inline constexpr uint32 PackageFileTag = 0x9E2A83C1u;
	inline constexpr int32 LegacyFileVersion = -8;
	inline constexpr int32 LegacyUE3Version = 864;
	// The file versions of this engine (5.0.3); files with larger ones are refused.
	inline constexpr int32 CurrentUE4Version = 522;
	inline constexpr int32 CurrentUE5Version = 1004;
	// A pair newer than the current one, for fixtures of files from a newer engine.
	inline constexpr int32 NewerUE4Version = 523;
	inline constexpr int32 NewerUE5Version = 1005;
}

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
	// The file the package was loaded from or saved to (a file path, which may be longer than any
	// name).
	const FString& GetLoadedPath() const { return LoadedPath; }
	void SetLoadedPath(const FString& InPath) { LoadedPath = InPath; }
	// Objects directly inside the package that are assets.
	bool ContainsAsset() const;

	// Writes the package's objects to Filename (folders are made first). Fails (false, with the
	// reason on Error unless SAVE_NoError) when no object has TopLevelFlags (when given), when
	// the file cannot be written or when a failure was injected for the package.
	static bool SavePackage(UPackage* InOuter, UObject* Base, EObjectFlags TopLevelFlags, const TCHAR* Filename, FOutputDevice* Error = nullptr,
		void* Conform = nullptr, bool bForceByteSwapping = false, bool bWarnOfLongFilename = true, uint32 SaveFlags = SAVE_None);
	static bool SavePackage(UPackage* InOuter, UObject* Base, const TCHAR* Filename, const FSavePackageArgs& SaveArgs);
	// Makes the next saves of the named package fail (tests of failure paths).
	static void SetSaveFailureForTesting(FName PackageName, bool bFail);

	// Called after a package was saved: the file name and the package.
	static TMulticastDelegate<void(const FString&, UPackage*)> PackageSavedEvent;
	// The same, with the save context; raised right after PackageSavedEvent.
	static TMulticastDelegate<void(const FString&, UPackage*, FObjectPostSaveContext)> PackageSavedWithContextEvent;
	// Package names and the dependencies recorded in their files: each referenced package with
	// true when only editor data refers to it.
	static bool GetSavedDependencies(const FString& Filename, TArray<TPair<FName, bool>>& OutDependencies);

private:
	bool bDirty = false;
	EPackageFlags PackageFlags = PKG_None;
	FString LoadedPath;
};
