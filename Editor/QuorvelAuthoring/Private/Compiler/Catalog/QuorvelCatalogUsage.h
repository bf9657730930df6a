#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonValue.h"
#include "QuorvelTypes.h"

class UBlueprint;
class UClass;
class FJsonObject;
class UQuorvelContract;
class UQuorvelFunctionPatch;
enum class EQuorvelBlueprintRole : uint8;

// What one catalog run records of a Mod's use of the game, and of the game build it needs: the
// published types and members it uses, host packages and maps, host events it changes, required
// capabilities and script modules, the replication schema of the classes it compiles, the groups of
// overridden maps, the generated patch assets and the Mod's own type records. Every set compares
// its texts without regard to case and keeps the spelling first added. Game thread only.
class FQuorvelCatalogUsage
{
public:
	struct FMember
	{
		FString ClassPath;
		FString Name;
		FString Kind;
		FString Signature;
	};
	struct FEvent
	{
		FString EventId;
		FString Signature;
	};
	struct FMapGroup
	{
		FString MapPath;
		TArray<FString> Packages;
	};

	// Records one decision of a published type; a function that is neither callable nor
	// overridable and a missing type or decision record nothing.
	void RecordMember(const FQuorvelTypeInfo* Type, const FQuorvelMemberInfo* Member);
	// The first member of Type named Name (ignoring case) of that kind.
	static const FQuorvelMemberInfo* FindDecision(const FQuorvelTypeInfo* Type, const FString& Name, EQuorvelMemberKind Kind);

	// The target class, its package and the members each replacement of a function patch uses.
	void RecordFunctionPatch(const UQuorvelFunctionPatch& Patch, const UQuorvelContract& Contract);
	// The published ancestors of the Blueprint's class and the members its graph nodes reach; for a
	// host Blueprint only the nodes the author may edit count.
	void RecordBlueprintUse(const UBlueprint& Blueprint, const UQuorvelContract& Contract, EQuorvelBlueprintRole Role);
	// One line per replicated property and remote procedure of the class, inherited ones included.
	void RecordReplication(const UClass& Class);

	// "declaredHostAssets" or "declaredHostMaps" of the manifest template; each refusal is
	// appended to OutErrors.
	void AddDeclaredHostPaths(const FJsonObject& Template, const TCHAR* Key, const UQuorvelContract& Contract, TArray<FString>& OutErrors);
	// The events of the function patches' replacements, then the changed events of the prepared
	// map overrides; each identifier once, sorted ignoring case.
	void CollectEvents(const TArray<UQuorvelFunctionPatch*>& Patches, const TArray<FString>& PreparedOverrides, const UQuorvelContract& Contract);
	// The overridden host maps grouped with the further packages of their map family.
	void CollectMapGroups(const TArray<FString>& PreparedOverrides, const UQuorvelContract& Contract);

	// The type record of a Mod Blueprint that passed validation; it joins the catalog's types.
	void AddModType(const UBlueprint& Blueprint, const FString& ModRoot, const FString& ModId);

	TSet<FString> UsedTypes;
	TArray<FMember> Members;
	TSet<FString> UsedAssets;
	TSet<FString> UsedMaps;
	TArray<FEvent> Events;
	TSet<FString> RequiredCapabilities;
	TSet<FString> RequiredRuntimeModules;
	TSet<FString> ReplicationLines;
	TArray<FMapGroup> MapGroups;
	TArray<FQuorvelTypeInfo> ModTypes;

	TSet<FString> OverridePackages;
	TArray<TSharedPtr<FJsonValue>> SlotPatches;
	TArray<TSharedPtr<FJsonValue>> SocketPatches;
	TArray<TSharedPtr<FJsonValue>> FunctionPatches;
	TArray<TSharedPtr<FJsonValue>> AsyncExecutionPatches;
	TArray<TSharedPtr<FJsonValue>> DataPatches;
	TSet<FString> DataPatchTargets;
	TSet<FString> BlueprintPatchTargets;

private:
	void RecordMemberOf(const UClass* Context, const UClass* Owner, const FString& Name, EQuorvelMemberKind Kind, const UQuorvelContract& Contract);

	TSet<FString> MemberKeys;
};

namespace QuorvelCatalogTexts
{
	inline constexpr const TCHAR* TooManyDeclared = TEXT("QV2310: too many declared ");
	inline constexpr const TCHAR* InvalidDeclared = TEXT("QV2310: invalid declared host path in ");
	inline constexpr const TCHAR* DeclaredHostAssets = TEXT("declaredHostAssets");
	inline constexpr const TCHAR* DeclaredHostMaps = TEXT("declaredHostMaps");
	inline constexpr int32 MaxListEntries = 4096;
	inline constexpr const TCHAR* WorldClassPath = TEXT("/Script/Engine.World");
}
