#pragma once

#include "CoreMinimal.h"
#include "Misc/Guid.h"
#include "UObject/Object.h"
#include "UObject/CoreStructs.h"
#include "UObject/SoftObjectPath.h"
#include "QuorvelTypes.generated.h"

// The records a game's Contract holds, and the authoring rules the editor compiles it from.

UENUM(BlueprintType)
enum class EQuorvelMemberKind : uint8
{
	Function = 0,
	Property = 1,
};

UENUM(BlueprintType)
enum class EQuorvelAccess : uint8
{
	Public = 0,
	Protected = 1,
	Private = 2,
};

// An authoring rule's request: follow the engine's own access, or allow or deny outright.
UENUM(BlueprintType)
enum class EQuorvelDecision : uint8
{
	Follow = 0,
	Allow = 1,
	Deny = 2,
};

// The compiled decision for one member of a published class.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelMemberInfo
{
	GENERATED_BODY()

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FName Name;

	// Path of the class that declares the member; empty means no restriction.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString DeclaringClass;

	// A property's type text, or the signature text the Contract compiler wrote for a function.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString Signature;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	EQuorvelMemberKind Kind = EQuorvelMemberKind::Function;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	EQuorvelAccess Access = EQuorvelAccess::Private;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	bool bCallable = false;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	bool bReadable = false;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	bool bWritable = false;

	// The parent's rule leaves the member public.
	UPROPERTY()
	bool bPublicAllowedByParent = true;

	// The parent's rule leaves the member editable.
	UPROPERTY()
	bool bEditableAllowedByParent = true;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	bool bOverridable = false;

	// Why access was refused or limited.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString Reason;
};

// One class the Contract publishes; also a Mod's catalog type and the answer of type queries.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelTypeInfo
{
	GENERATED_BODY()

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString StableId;

	// The class; types are found by this path.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FSoftClassPath ClassPath;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString ParentClassPath;

	// Paths of all ancestor classes, nearest first.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	TArray<FString> Ancestors;

	// "host" for the game's own types, a Mod's id for its catalog types.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString SourceModId;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	bool bAbstract = false;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	bool bAllowInheritance = false;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	bool bAllowInstantiation = false;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	bool bAllowDerivedQueries = false;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	bool bAllowModDescendants = false;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	bool bAllowInstanceExposure = false;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	TArray<FQuorvelMemberInfo> Members;
};

// What a Mod does with a field of a published asset: reading needs a public record, editing an
// editable one as well.
enum class EQuorvelFieldUse : uint8
{
	Read,
	Edit,
};

// Whether a record with these flags lets a Mod make that use of its field.
inline bool QuorvelFieldUsePermitted(bool bPublic, bool bEditable, EQuorvelFieldUse Use)
{
	return bPublic && (Use == EQuorvelFieldUse::Read || bEditable);
}

// A field rule of a published asset.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelAssetFieldInfo
{
	GENERATED_BODY()

	// Stable reflected field path: struct children dot-separated, array elements in "[" and "]".
	UPROPERTY()
	FString Path;

	UPROPERTY()
	FString Signature;

	// Owning class of a scene-instance field, for class and member permission checks.
	UPROPERTY()
	FString OwnerClass;

	UPROPERTY()
	FName MemberName;

	// The field's published value.
	UPROPERTY()
	FString BaselineValue;

	UPROPERTY()
	bool bPublic = true;

	UPROPERTY()
	bool bEditable = true;
};

// A host graph node shared by several host entries; Mods may never change it.
USTRUCT()
struct QUORVELRUNTIME_API FQuorvelEventNodeBaseline
{
	GENERATED_BODY()

	UPROPERTY()
	FGuid NodeGuid;

	UPROPERTY()
	FString Baseline;
};

// One compiled host event of an asset's graphs.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelEventInfo
{
	GENERATED_BODY()

	UPROPERTY()
	FString EventId;

	UPROPERTY()
	FGuid NodeGuid;

	UPROPERTY()
	FString GraphName;

	UPROPERTY()
	FString DisplayName;

	UPROPERTY()
	FName FunctionName;

	UPROPERTY()
	FName ExecPin;

	UPROPERTY()
	FString Signature;

	UPROPERTY()
	FString EntrySignature;

	UPROPERTY()
	FString Baseline;

	UPROPERTY()
	TArray<FQuorvelEventNodeBaseline> SharedNodes;

	UPROPERTY()
	bool bPublic = true;

	UPROPERTY()
	bool bOverridable = false;
};

// The compiled policy of one published or editable game asset.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelAssetInfo
{
	GENERATED_BODY()

	UPROPERTY()
	FString ObjectPath;

	UPROPERTY()
	FString PackagePath;

	// Path of the asset's class, "/Script/Engine.World" for a map.
	UPROPERTY()
	FString ClassPath;

	UPROPERTY()
	bool bPublic = true;

	UPROPERTY()
	bool bEditable = true;

	// Mods may add sockets; existing sockets stay unchanged.
	UPROPERTY()
	bool bAllowSocketAdditions = false;

	UPROPERTY()
	TArray<FQuorvelAssetFieldInfo> Fields;

	UPROPERTY()
	TArray<FQuorvelEventInfo> Events;

	// A map's source map family; cooked generated children are checked against these roots.
	UPROPERTY()
	TArray<FString> MapPackages;

	// Editor-only external actor and object packages of the map.
	UPROPERTY()
	TArray<FString> MapSourcePackages;

	UPROPERTY()
	TArray<FString> MapSourceRoots;
};

// An authoring capability the game declares. Editor availability alone proves no support in a shipping game.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelCapabilityInfo
{
	GENERATED_BODY()

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString Id;

	// Runtime modules the capability needs in the game and server builds.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	TArray<FString> RuntimeModules;

	UPROPERTY()
	TArray<FString> EditorModules;

	// Plugins the capability needs in the game build.
	UPROPERTY()
	TArray<FString> Plugins;

	// Tools needed in the author's editor only, never required of game or server builds.
	UPROPERTY()
	TArray<FString> EditorPlugins;

	UPROPERTY()
	TArray<FString> AssetClasses;

	// Native script packages ("/Script/" + module) the capability covers.
	UPROPERTY()
	TArray<FString> ScriptPackages;
};

// Build evidence of one enabled plugin of a game executable.
USTRUCT()
struct QUORVELRUNTIME_API FQuorvelPluginBuildProof
{
	GENERATED_BODY()

	UPROPERTY()
	FString Name;

	UPROPERTY()
	FString Version;

	UPROPERTY()
	FString DescriptorSha256;
};

// The build proof of one game executable as the Contract and manifests keep it.
USTRUCT()
struct QUORVELRUNTIME_API FQuorvelCapabilityProofInfo
{
	GENERATED_BODY()

	// "Game" or "Server".
	UPROPERTY()
	FString Target;

	UPROPERTY()
	FString ContractId;

	UPROPERTY()
	FString PluginSourceSha256;

	UPROPERTY()
	FString ExecutableSha256;

	UPROPERTY()
	TArray<FString> LinkedModules;

	UPROPERTY()
	TArray<FString> EnabledPlugins;

	UPROPERTY()
	TArray<FQuorvelPluginBuildProof> PluginEvidence;
};

// Authoring rules: the editable requests the editor's Contract compiler turns into the compiled
// records above. The runtime reads none of them.

// A requested change of one member's access.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelMemberOverride
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	FName Name;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	EQuorvelMemberKind Kind = EQuorvelMemberKind::Function;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	EQuorvelDecision Call = EQuorvelDecision::Follow;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	EQuorvelDecision Read = EQuorvelDecision::Follow;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	EQuorvelDecision Write = EQuorvelDecision::Follow;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	EQuorvelDecision Override = EQuorvelDecision::Deny;
};

// A request to publish one game class.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelClassRule
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Type")
	FSoftClassPath ClassPath;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Type")
	FString StableId;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Type")
	bool bExport = false;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Type")
	bool bAllowInheritance = false;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Type")
	bool bAllowInstantiation = false;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Type")
	bool bAllowDerivedQueries = true;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Type")
	bool bAllowModDescendants = false;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Type")
	bool bAllowInstanceExposure = false;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Members")
	bool bFollowBlueprintAccess = true;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Members")
	TArray<FQuorvelMemberOverride> Members;
};

// A request about one field of a published asset.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelAssetFieldRule
{
	GENERATED_BODY()

	// Stable reflected field path, struct children dot-separated.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	FString Path;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	bool bPublic = true;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	bool bEditable = true;
};

// A request about one host event, named independently of its generated delegate.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelEventRule
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	FString EventId;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	bool bPublic = true;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	bool bAllowOverride = false;
};

// A request to publish one game asset.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelAssetRule
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	FSoftObjectPath AssetPath;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	bool bPublic = true;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	bool bEditable = false;

	// Only additional sockets; existing ones stay unchanged.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	bool bAllowSocketAdditions = false;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	TArray<FQuorvelAssetFieldRule> Fields;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	TArray<FQuorvelEventRule> Events;
};

// One conflict among Mods: several Mods change the same thing, and the first in load order wins.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelConflictInfo
{
	GENERATED_BODY()

	// What the Mods compete for: a function path, or a class path + "::" + a property path.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString PackagePath;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString Description;

	// The competing Mods in load order.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	TArray<FString> ModIds;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString WinningModId;
};

// An opaque handle to an object the game exposed to Mods; the all-zero id is the invalid handle.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelObjectHandle
{
	GENERATED_BODY()

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FGuid Id;

	bool IsValid() const { return Id.IsValid(); }
	bool operator==(const FQuorvelObjectHandle& Other) const { return Id == Other.Id; }
};
