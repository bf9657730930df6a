#pragma once

#include "CoreMinimal.h"

class FJsonObject;
struct FQuorvelManifest;

// Routines shared by the manifest readers of this module. Not exported: other modules go through
// FQuorvelManifest.
namespace QuorvelManifest
{
	// The refusal of a manifest whose "formatVersion" or "apiVersion" this runtime does not read.
	// The runtime chose this wording; only the code is fixed for callers.
	inline constexpr const TCHAR* OldPackageMessage =
		TEXT("QV1007: unsupported or outdated Mod package format; recreate the Mod and export it again");

	// True when Path names an object inside the namespace whose root ("/" + namespace + "/") is
	// given. The rest of the path is judged under "/Game/", so the namespace need not be mounted.
	bool IsOwnedObjectPath(const FString& Path, const FString& NamespaceRoot);

	// Reads the required array Key of Object: at most 4096 strings of at most 1024 characters, none
	// equal (ignoring case) to one already in OutList, each appended. On failure OutList keeps what
	// was appended so far.
	bool ReadStringList(const FJsonObject& Object, const FString& Key, TArray<FString>& OutList);

	// Reads the optional list Key of Root: at most MaxCount capability identifiers (a-z first, then
	// a-z, 0-9 and "-", at most 64 characters) or module names (a letter first, then letters, digits
	// and "_", at most 128 characters). An absent key leaves OutList empty.
	bool ReadIdentifierList(const FJsonObject& Root, const FString& Key, TArray<FString>& OutList, int32 MaxCount, bool bCapabilityIds);

	// Reads "dependencies" and "conflicts" into Out. bRanges allows version ranges, optional
	// dependencies and conflicts (manifest format 9 and later, and every source project); without
	// it only exact versions are allowed.
	bool ReadDependencies(const TSharedPtr<FJsonObject>& Root, FQuorvelManifest& Out, bool bRanges, FString& OutError);
}
