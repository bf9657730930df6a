#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

struct FQuorvelManifest;

// Routines shared by the manifest readers of this module: reading and identity
// (QuorvelManifestRead.cpp), host use and patch lists (QuorvelManifestHostUse.cpp), localization
// metadata (QuorvelManifestLocalization.cpp), the source manifest (QuorvelManifestSource.cpp) and
// the list readers they share (QuorvelManifestLists.cpp). Not exported: other modules go through
// FQuorvelManifest.
namespace QuorvelManifest
{
	// The refusal of a manifest whose "formatVersion" or "apiVersion" this runtime does not read.
	// The runtime chose this wording; only the code is fixed for callers.
	inline constexpr const TCHAR* OldPackageMessage =
		TEXT("QV1007: unsupported or outdated Mod package format; recreate the Mod and export it again");

	// Longest text of a required string key.
	inline constexpr int32 MaxRequiredString = 1024;
	// Manifests and source projects are read up to 1 MiB.
	inline constexpr int64 MaxManifestBytes = 1048576;
	inline constexpr int32 MaxGameVersions = 64;

	using FJsonArray = TArray<TSharedPtr<FJsonValue>>;

	// "QV1001: missing/invalid string '<Key>'".
	FString MissingString(const TCHAR* Key);

	// A string key of 1 to 1024 characters.
	bool ReadRequired(const FJsonObject& Object, const TCHAR* Key, FString& Out);

	// ReadRequired that writes the QV1001 message of the key on failure.
	bool RequireString(const FJsonObject& Object, const TCHAR* Key, FString& Out, FString& OutError);

	// A JSON string value of 1 to 1024 characters; a number or Boolean is not converted.
	bool IsRequiredStringValue(const TSharedPtr<FJsonValue>& Value);

	// RequireString that takes only a JSON string, as the source project and the catalog read.
	bool RequireStrictString(const FJsonObject& Object, const TCHAR* Key, FString& Out, FString& OutError);

	// A finite whole number within [Min, Max].
	bool IsWholeNumber(double Value, double Min, double Max);

	// The object of an array element; an element of another kind reads as an object without keys.
	TSharedPtr<FJsonObject> ElementObject(const TSharedPtr<FJsonValue>& Value);

	bool ElementString(const TSharedPtr<FJsonValue>& Value, FString& Out);

	// "mod." / "QV_" + the GUID's 32 upper-case hexadecimal digits, compared ignoring case.
	FString GuidDigits(const FGuid& Guid);

	// True when Path names an object inside the namespace whose root ("/" + namespace + "/") is
	// given. The rest of the path is judged under "/Game/", so the namespace need not be mounted.
	bool IsOwnedObjectPath(const FString& Path, const FString& NamespaceRoot);

	// Reads the required array Key of Object: at most 4096 strings of at most 1024 characters, none
	// equal (ignoring case) to one already in OutList, each appended. On failure OutList keeps what
	// was appended so far.
	bool ReadStringList(const FJsonObject& Object, const FString& Key, TArray<FString>& OutList);

	// What an identifier list holds.
	enum class EIdentifierKind : uint8
	{
		// a-z first, then a-z, 0-9 and "-", at most 64 characters.
		CapabilityId,
		// A letter first, then letters, digits and "_", at most 128 characters.
		ModuleName,
	};

	// Reads the optional list Key of Root: at most MaxCount identifiers of Kind. An absent key
	// leaves OutList empty.
	bool ReadIdentifierList(const FJsonObject& Root, const FString& Key, TArray<FString>& OutList, int32 MaxCount, EIdentifierKind Kind);

	// The version rules of a dependency list.
	enum class EVersionRules : uint8
	{
		// Exact versions only, no optional dependencies and no conflicts (manifest formats before 9).
		ExactVersions,
		// Version ranges, optional dependencies and conflicts (format 9 and later, every source project).
		Ranges,
	};

	// Reads "dependencies" and "conflicts" into Out under Rules.
	bool ReadDependencies(const TSharedPtr<FJsonObject>& Root, FQuorvelManifest& Out, EVersionRules Rules, FString& OutError);
}
