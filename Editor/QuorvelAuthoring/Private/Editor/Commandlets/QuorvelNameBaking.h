#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Misc/Guid.h"
#include "QuorvelNames.h"

class UObject;

// Name baking: in an isolated build stage ("-QuorvelBakeStage") the names a Mod adds to shared
// name spaces (sockets, animation slots and slot groups) become runtime names, once, in the build
// copies of its packages. Works on the catalog files the catalog run wrote into the output folder;
// every failure stops at once with one message, and packages already saved stay saved. Game
// thread of a commandlet.
namespace QuorvelCommandletWork
{
	inline constexpr const TCHAR* NameMapObject = TEXT("DA_NameMap");
	inline constexpr const TCHAR* NameMapFolder = TEXT("__Quorvel/");
	inline constexpr int64 MaxCatalogFileBytes = 16777216;
	inline constexpr int64 MaxProjectBytes = 1048576;

	// Result: true only when both catalog files were written.
	[[nodiscard]] bool BakeModNames(const FString& ModName, const FString& OutDir, FString& OutError);

	// The GUID of a Mod name: the characters after the first three, exactly 32 hexadecimal digits,
	// not all zeros.
	bool ParseModGuid(const FString& ModName, FGuid& OutGuid);
	// Appends one binding unless the name is None or an equal (target, kind, name) binding exists.
	void AddNameBinding(UQuorvelNameMap& NameMap, const UObject& Owner, EQuorvelNameKind Kind, FName Name);

	// The bindings of one name map with an index of those it holds (target path, kind and name,
	// ignoring case), so that a bake of many names stays linear.
	class FNameBindings
	{
	public:
		explicit FNameBindings(UQuorvelNameMap& InNameMap);
		void Add(const UObject& Owner, EQuorvelNameKind Kind, FName Name);

	private:
		UQuorvelNameMap& NameMap;
		TSet<FString> Keys;
		// The last owner's path: a bake adds the names of one owner in a row.
		const UObject* LastOwner = nullptr;
		FSoftObjectPath LastTarget;
		FString LastTargetText;
	};
	// Adds or replaces the implementation registry's entry for ClassPath.
	void RegisterPatchImplementation(const FString& ClassPath, const FString& HostTargetClassPath, const TMap<FName, FName>& Names);
	// Saves the object's package in place (a world with the map extension); true when saved or
	// when there is nothing to save.
	[[nodiscard]] bool SaveNamedBuildCopy(UObject* Object, FString& OutError);
	// A vector curve asset still holding the default linear ramp on a curve gets a key at
	// (0.5, 0.5) there, so that it differs from the class default; true when a key was added.
	bool PinDefaultCurves(UObject* Object);
	// The object's pretty JSON text written atomically.
	[[nodiscard]] bool WriteJsonFile(const FString& Path, const TSharedRef<FJsonObject>& Object, FString& OutError);
}

namespace QuorvelNameBakingTexts
{
	inline constexpr const TCHAR* NotIsolated = TEXT("QV2334: name baking requires an isolated build stage and valid Mod identity");
	inline constexpr const TCHAR* MissingSocketTarget = TEXT("QV2335: missing Socket patch target");
	inline constexpr const TCHAR* MissingSlotTarget = TEXT("QV2335: missing Slot patch target");
	inline constexpr const TCHAR* CompileFailed = TEXT("QV2336: name-aware Blueprint compilation failed: ");
	inline constexpr const TCHAR* MissingImplementation = TEXT("QV1656: missing function implementation class");
	inline constexpr const TCHAR* MissingDefaultField = TEXT("QV1656: missing converted default field: ");
	inline constexpr const TCHAR* SaveFailed = TEXT("QV2332: unable to save named build copy: ");
}
