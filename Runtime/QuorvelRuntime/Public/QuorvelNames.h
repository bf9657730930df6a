#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"
#include "Engine/DataAsset.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "Misc/Guid.h"
#include "UObject/Object.h"
#include "UObject/SoftObjectPath.h"
#include "UObject/Stack.h"
#include "QuorvelNames.generated.h"

class FMapProperty;

// Runtime names of the sockets, animation slots and slot groups that Mods add to host assets.
// Every Mod-added name exists at run time as "<name>_<Mod GUID in 32 lower-case digits>", so two
// Mods (or a Mod and the game) that add the same name to one asset never meet. The process-wide
// registry holds each Mod's declared names (its name map) and the aliases of runtime copies of
// assets; one reader-writer lock, not re-entrant, guards both.

// What a Mod-added name names.
UENUM(BlueprintType)
enum class EQuorvelNameKind : uint8
{
	Socket = 0,
	AnimationSlot = 1,
	AnimationSlotGroup = 2,
};

// One Mod-added name: the asset that owns it, what it names, as typed and as run.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelNameBinding
{
	GENERATED_BODY()

	// A static or skeletal mesh for a socket, a skeleton for a slot or slot group.
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Names")
	FSoftObjectPath Target;

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Names")
	EQuorvelNameKind Kind = EQuorvelNameKind::Socket;

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Names")
	FName OriginalName;

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Names")
	FName RuntimeName;
};

// A Mod's declared names, shipped in its content.
UCLASS(BlueprintType)
class QUORVELRUNTIME_API UQuorvelNameMap : public UDataAsset
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Names")
	FGuid ModGuid;

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Names")
	TArray<FQuorvelNameBinding> Bindings;
};

// The coded texts of runtime names.
namespace QuorvelNameMessages
{
	inline const TCHAR* const NeedsGuid = TEXT("QV1620: runtime name requires a valid Mod GUID");
	inline const TCHAR* const MapIdentity = TEXT("QV1621: invalid Mod name map identity or count");
	inline const TCHAR* const MapDefinition = TEXT("QV1621: invalid, duplicate or incorrectly namespaced Mod definition");
	inline const TCHAR* const NoIdentity = TEXT("QV1624: current Mod identity requires an author context or compiler binding");
	// Printf format: the name's text.
	inline const TCHAR* const NoTarget = TEXT("QV1625: cannot resolve Mod name '%s' without a target object");
	inline const TCHAR* const MapLayout = TEXT("QV1626: typed name Map requires matching Name/String keys and value layouts");
	inline const TCHAR* const NameKeysCollide = TEXT("QV1626: name Map keys collide after runtime resolution: ");
	inline const TCHAR* const StringKeysCollide = TEXT("QV1626: string Map keys collide after runtime resolution: ");
}

// Limits of a name map.
namespace QuorvelNameLimits
{
	inline constexpr int32 MaxBindings = 16384;
	inline constexpr int32 MaxOriginalNameLength = 223;
}

class FQuorvelNameTargetTable;

// What the validation of a name map found: its target texts numbered in order of first use
// (ignoring case; the table keeps their hashes and first bindings, not the texts), and each
// binding's target number. The registration of the same, unchanged map takes it instead of
// numbering the targets again. Move-only.
struct QUORVELRUNTIME_API FQuorvelValidatedNameMap
{
	FQuorvelValidatedNameMap();
	FQuorvelValidatedNameMap(FQuorvelValidatedNameMap&& Other);
	FQuorvelValidatedNameMap& operator=(FQuorvelValidatedNameMap&& Other);
	~FQuorvelValidatedNameMap();

	TUniquePtr<FQuorvelNameTargetTable> Targets;
	TArray<int32> BindingTargets;
};

// An alias answered by UQuorvelNames::TargetAliasResolver: the path text its object is matched
// under and, when it stands for a target of a registered map, that registration's serial
// (RegisterMap's result) and the target's number there (FQuorvelValidatedNameMap).
struct FQuorvelTargetAlias
{
	const FString* Path = nullptr;
	uint32 MapSerial = 0;
	int32 Target = INDEX_NONE;
};

// The functions of runtime names. Every function is static; the registry is process-wide.
UCLASS()
class QUORVELRUNTIME_API UQuorvelNames : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()

public:
	// Runtime names. Host names and None pass as they are; a zero GUID logs QV1620 and gives None.
	// A name of more than 990 units has no runtime name (with the 33-unit suffix it would be longer
	// than any name): it gives None, which no declared addition (at most 223 units) ever is.
	UFUNCTION(BlueprintPure, Category = "Quorvel|Names")
	static FName GetModRuntimeName(FName Name, FGuid ModGuid);

	// The runtime name of a name that the Mod of ModContext (the calling object) adds.
	UFUNCTION(BlueprintPure, Category = "Quorvel|Names", meta = (DefaultToSelf = "ModContext", HidePin = "ModContext"))
	static FName GetSocketRuntimeName(FName Name, const UObject* ModContext);
	UFUNCTION(BlueprintPure, Category = "Quorvel|Names", meta = (DefaultToSelf = "ModContext", HidePin = "ModContext"))
	static FName GetAnimSlotRuntimeName(FName Name, const UObject* ModContext);
	UFUNCTION(BlueprintPure, Category = "Quorvel|Names", meta = (DefaultToSelf = "ModContext", HidePin = "ModContext"))
	static FName GetAnimSlotGroupRuntimeName(FName Name, const UObject* ModContext);

	// The Mod identity of ModContext; zero (logging QV1624) when it has none.
	UFUNCTION(BlueprintPure, Category = "Quorvel|Identity", meta = (DefaultToSelf = "ModContext", HidePin = "ModContext"))
	static FGuid GetCurrentModGuid(const UObject* ModContext);

	// The compiler binds a constant Mod GUID through this; it returns its argument.
	UFUNCTION(BlueprintPure, meta = (BlueprintInternalUseOnly = "true"))
	static FGuid GetBoundModGuid(FGuid ModGuid);

	// The Mod identity of an object: an entry's Mod, else the first "QV_" + 32 digits in the
	// package of the object or one of its outers, then of its class chain; zero otherwise.
	static FGuid ContextGuid(const UObject* Context);

	// The registry. ValidateMap leaves OutError as given when the map passes; RegisterMap does
	// not validate and replaces an earlier map of the same GUID.
	static bool ValidateMap(const UQuorvelNameMap* Map, const FGuid& ModGuid, FString& OutError);
	static void RegisterMap(const UQuorvelNameMap* Map);
	// The same; OutValidated is filled when the map passes, for RegisterMap of the same map.
	// KnownTargetTexts, when given, holds one entry per binding: the text of its target (letter
	// case aside) when the caller made it already, else null; the others are made here.
	static bool ValidateMap(const UQuorvelNameMap* Map, const FGuid& ModGuid, FString& OutError, FQuorvelValidatedNameMap& OutValidated,
		TConstArrayView<const FString*> KnownTargetTexts = {});
	// Returns the registration's serial (0 for no map), which numbered aliases name.
	static uint32 RegisterMap(const UQuorvelNameMap* Map, FQuorvelValidatedNameMap&& Validated);
	static void UnregisterMap(const FGuid& ModGuid);

	// Typed names: a name the Mod declared as an addition on the actual target becomes its
	// runtime name; every other name passes unchanged.
	UFUNCTION(BlueprintPure, Category = "Quorvel|Names",
		meta = (BlueprintInternalUseOnly = "true", ToolTip = "Compiler intrinsic: only declared additions on the actual target are converted."))
	static FName AdaptName(FName Name, FGuid ModGuid, EQuorvelNameKind Kind, const UObject* Target);
	UFUNCTION(BlueprintPure, Category = "Quorvel|Names", meta = (BlueprintInternalUseOnly = "true"))
	static FString AdaptString(const FString& Name, FGuid ModGuid, EQuorvelNameKind Kind, const UObject* Target);
	UFUNCTION(BlueprintPure, meta = (BlueprintInternalUseOnly = "true"))
	static TArray<FName> AdaptNameArray(const TArray<FName>& Names, FGuid ModGuid, EQuorvelNameKind Kind, const UObject* Target);
	UFUNCTION(BlueprintPure, meta = (BlueprintInternalUseOnly = "true"))
	static TArray<FString> AdaptStringArray(const TArray<FString>& Names, FGuid ModGuid, EQuorvelNameKind Kind, const UObject* Target);
	UFUNCTION(BlueprintPure, meta = (BlueprintInternalUseOnly = "true"))
	static TSet<FName> AdaptNameSet(const TSet<FName>& Names, FGuid ModGuid, EQuorvelNameKind Kind, const UObject* Target);
	UFUNCTION(BlueprintPure, meta = (BlueprintInternalUseOnly = "true"))
	static TSet<FString> AdaptStringSet(const TSet<FString>& Names, FGuid ModGuid, EQuorvelNameKind Kind, const UObject* Target);

	// Any map keyed by names or strings: Blueprint calls go through the custom thunk, native code
	// calls AdaptMapKeysRaw. A failure raises a script error and leaves RuntimeName untouched.
	UFUNCTION(BlueprintPure, CustomThunk,
		meta = (BlueprintInternalUseOnly = "true", MapParam = "Name,RuntimeName",
			ToolTip = "Compiler intrinsic. The explicit name-use tag applies to Map keys; values remain opaque."))
	static void AdaptMapKeys(const TMap<FName, int32>& Name, FGuid ModGuid, EQuorvelNameKind Kind, const UObject* Target, TMap<FName, int32>& RuntimeName);
	DECLARE_FUNCTION(execAdaptMapKeys);

	// Adapts the keys of the source map into the destination map (same map type); false with a
	// QV1626 text and the destination untouched on failure.
	static bool AdaptMapKeysRaw(const void* SourceMap, const FMapProperty* SourceProperty, void* DestinationMap, const FMapProperty* DestinationProperty,
		const FGuid& ModGuid, EQuorvelNameKind Kind, const UObject* Target, FString& OutError);

	// Name targets: the asset that owns names of Kind for a context object (actor, component,
	// animation instance, mesh or skeleton), and the path text it is matched under.
	static UObject* NameTarget(const UObject* Context, EQuorvelNameKind Kind);
	static FString TargetPath(const UObject* Object);
	// Matches Object under Path from now on; also drops the aliases of objects that are gone.
	static void RegisterTargetAlias(const UObject* Object, const FString& Path);
	// The same for an object that stands for one of the targets of the map registered for
	// ModGuid: Target is the number that map's validation gave Path's text
	// (FQuorvelValidatedNameMap), so that map's look-ups on Object need not match the text again.
	static void RegisterTargetAlias(const UObject* Object, FString&& Path, const FGuid& ModGuid, int32 Target);

	// The target that a compiled Blueprint names for a typed-name parameter: the attachment
	// parent, an asset object path, or an object property of Owner; through the resolver.
	UFUNCTION(BlueprintPure, meta = (BlueprintInternalUseOnly = "true"))
	static UObject* ResolveNameTarget(UObject* Owner, FName TargetMember, bool bAttachmentParent = false);

	// During a play-in-editor run the editor binds the resolver that maps an editor object to its
	// counterpart in the play session; unbound, objects map to themselves.
	DECLARE_DELEGATE_RetVal_OneParam(UObject*, FRuntimeObjectResolver, UObject*);
	static FRuntimeObjectResolver RuntimeObjectResolver;

	// During a play-in-editor run the editor binds the aliases of its runtime copies here instead of
	// registering each: true with the object's alias when it has one. It is asked before the
	// registered aliases, under the registry's lock, so it must not call the names functions.
	DECLARE_DELEGATE_RetVal_TwoParams(bool, FTargetAliasResolver, const UObject*, FQuorvelTargetAlias&);
	static FTargetAliasResolver TargetAliasResolver;

	static UObject* RuntimeObject(UObject* Object);
	UFUNCTION(BlueprintPure, meta = (BlueprintInternalUseOnly = "true"))
	static UObject* ResolveRuntimeObject(UObject* Object);
};
