#pragma once

#include "CoreMinimal.h"
#include "Subsystems/GameInstanceSubsystem.h"
#include "UObject/WeakObjectPtr.h"
#include "QuorvelContract.h"
#include "QuorvelEntry.h"
#include "QuorvelExecutionScope.h"
#include "QuorvelManifest.h"
#include "QuorvelNames.h"
#include "QuorvelTypes.h"
#include "QuorvelVerifiedCache.h"

#include "QuorvelSubsystem.generated.h"

class UWorld;
struct FQuorvelPreparedSessionMod;
struct FQuorvelSessionSource;
// A signed translation catalog of a Mod, read by the localization pass.
struct FQuorvelTranslationCatalog;
// Module-private collaborators: the subsystem's status, the content patches, the start-up driver,
// metadata discovery, the settings file, stopping Mods and the player's Mod choice requests.
class FQuorvelSubsystemStatus;
class FQuorvelContentPatches;
struct FQuorvelStartupDriverState;
class FQuorvelStartupDriver;
class FQuorvelDiscovery;
class FQuorvelUserSettings;
class FQuorvelStopping;
class FQuorvelModChoices;
class FQuorvelPIECleanupState;
class FReferenceCollector;

// The state of one Mod.
UENUM(BlueprintType)
enum class EQuorvelState : uint8
{
	Discovered = 0,
	Disabled = 1,
	Validated = 2,
	Mounted = 3,
	Active = 4,
	Failed = 5,
};

// The readiness of the whole Mod subsystem.
UENUM(BlueprintType)
enum class EQuorvelReadiness : uint8
{
	Idle = 0,
	Discovering = 1,
	Preparing = 2,
	Mounting = 3,
	Applying = 4,
	Ready = 5,
	Failed = 6,
	Cancelled = 7,
};

// Progress of the Mod start-up, published with every change of readiness or counts.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelStartupProgress
{
	GENERATED_BODY()

	UPROPERTY(BlueprintReadOnly, Category = "Quorvel")
	EQuorvelReadiness State = EQuorvelReadiness::Idle;

	// Mods finished in the current phase.
	UPROPERTY(BlueprintReadOnly, Category = "Quorvel")
	int32 CompletedMods = 0;

	// Mods counted in the current phase.
	UPROPERTY(BlueprintReadOnly, Category = "Quorvel")
	int32 TotalMods = 0;

	// Human-readable status or failure text.
	UPROPERTY(BlueprintReadOnly, Category = "Quorvel")
	FString Message;

	// One line per Mod that failed, filled when readiness becomes Ready.
	UPROPERTY(BlueprintReadOnly, Category = "Quorvel")
	TArray<FString> Failures;
};

// The display record of one Mod.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelInfo
{
	GENERATED_BODY()

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString Id;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FGuid Guid;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString Name;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString AuthorName;

	// Local path of the extracted cover image; empty when none.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString CoverPath;

	// Package file name without folder.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString FileName;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	bool bHasSourceProject = false;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	bool bUsingSourceProject = false;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString Version;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	EQuorvelState State = EQuorvelState::Discovered;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	bool bEnabled = true;

	// A change only takes effect after the game restarts.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	bool bRestartRequired = false;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	bool bPendingRemoval = false;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	bool bEditableSource = false;

	// The Mod's namespace.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString PluginName;

	// Last coded failure text of this Mod.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString Error;
};

// The registry record of one Mod.
struct QUORVELRUNTIME_API FQuorvelModRecord
{
	// Replaced by the verified runtime's manifest when preparation found one.
	FQuorvelManifest Manifest;
	// The metadata folder after discovery, the workspace folder of the workspace Mod, the verified
	// source folder after preparation, and the verified runtime folder once cooked content mounts.
	FString ContentDir;
	// Full path of the package file.
	FString ArchivePath;
	// SHA-256 of the package file, lower case, from preparation.
	FString ArchiveSha256;
	// The editor's active Mod workspace.
	bool bWorkspaceMod = false;
	// Catalogs validated by the localization pass, by culture.
	TArray<TPair<FString, TSharedPtr<FQuorvelTranslationCatalog, ESPMode::ThreadSafe>>> Translations;
	// The verified copy of the package's "runtime.zip".
	FString RuntimeArchivePath;
	// Digest of the package's authored source as the verified source cache computed it.
	FString SourceRevision;
	FQuorvelInfo Info;
};

// One package handed to the preparation task.
struct QUORVELRUNTIME_API FQuorvelPreparationItem
{
	FString Id;
	FString ArchivePath;
	FQuorvelManifest Manifest;
};

// The registry of Mods and the player's choices, owned by the subsystem: the records of the
// discovered Mods, the packages discovery refused, and what the settings file holds, which it
// reads and writes itself. Game thread only.
struct QUORVELRUNTIME_API FQuorvelModRegistry
{
	TMap<FString, FQuorvelModRecord> Records;
	// Package files that discovery refused; never in Records.
	TArray<FQuorvelInfo> RejectedPackages;
	// The player's explicit choices.
	TSet<FString> DisabledModIds;
	TSet<FString> EnabledModIds;
	TSet<FString> PendingRemovalModIds;
	// Per Mod, true when the player chose its source-project variant.
	TMap<FString, bool> SelectedVariants;
	// The player's Mod order.
	TArray<FString> UserOrder;
	// The settings file exists but its reader refused it; the first save moves it aside.
	bool bSettingsFileRefused = false;

	// Adds the player's choices in the settings file at Path (none when it does not exist). A file
	// the reader refuses fails with its text in OutError, keeps what was read before the refusal
	// and is moved aside by the next save; OutError is untouched on success.
	bool LoadSettings(const FString& Path, FString& OutError);
	// Writes the choices to Path, never a file the reader would refuse.
	bool SaveSettings(const FString& Path, FString& OutError);
	// The order of Installed: the player's order first (ignoring case), then by id ignoring case.
	bool IsInstalledBefore(const FQuorvelInfo& A, const FQuorvelInfo& B) const;
	// Every installed package as a display record, refused packages included, in that order.
	TArray<FQuorvelInfo> Installed() const;
	// The id of the first enabled package of Installed with the GUID; empty when none.
	FString FindEnabledModId(const FGuid& ModGuid) const;
	// The records that can load, each after the dependencies it resolves through: the player's
	// order first, then by id ignoring case. A record that cannot load (a cycle, a conflict, a
	// missing or unmatched dependency) becomes Failed with its text; false when any did.
	bool ResolveLoadOrder(TArray<FString>& OutOrder);
	// Enables the required dependencies of ModId that match their version ranges, transitively;
	// a Disabled one becomes Discovered again. Visited holds the ids already walked.
	void EnableRequiredDependencies(const FString& ModId, TSet<FString>& Visited);
};

// What the game instance runs on top of the Contract: the Mods that reached Mounted in mount order,
// the types they publish next to the Contract's, and the Mod that owns each game package a map
// group replaced. Owned by the subsystem; game thread only.
struct QUORVELRUNTIME_API FQuorvelMountedMods
{
	// Ids of Mods that reached Mounted, in mount order.
	TArray<FString> MountedModIds;
	// The Contract's types, then the catalog types of each mounted Mod.
	TArray<FQuorvelTypeInfo> PublicTypes;
	// Owner Mod of each game package replaced by a map group.
	TMap<FString, FString> MapOverrideOwners;

	// The published types start over from the Contract's (none without a Contract).
	void ResetTypes(const UQuorvelContract* Contract);
	// The Mod reached Mounted: it joins the mount order and its catalog types are published.
	void Add(const FString& Id, const TArray<FQuorvelTypeInfo>& CatalogTypes);
	// True while the Mod (ignoring case) holds its place in the mount order: its content is
	// mounted, also when it failed after mounting.
	bool Contains(const FString& Id) const;
	// Withdraws the types the Mod published (ignoring case); it keeps its place in the order.
	void RemoveTypesOf(const FString& Id);
	// The Mod left: its types and its place in the mount order go.
	void Remove(const FString& Id);
	// The published record of a class path, ignoring case; null when none.
	const FQuorvelTypeInfo* FindType(const FString& ClassPath) const;
	// True when a Mod other than Id (ignoring case) owns one of Packages.
	bool IsMapOwnedByAnother(const TArray<FString>& Packages, const FString& Id) const;
	// Gives up every game package the Mod (ignoring case) owns.
	void ReleaseMaps(const FString& Id);
};

// The execution scopes of a subsystem's Mods and the entry of each activated Mod. A Mod's scope in
// the activated world is in ExecutionScopes; scopes of other worlds wait in PendingWorldScopes until
// their world is activated. Owned by the subsystem, which holds it reflected so that the collector
// keeps the entries and scopes. Game thread only.
USTRUCT()
struct QUORVELRUNTIME_API FQuorvelWorldScopes
{
	GENERATED_BODY()

	// The entry of each activated Mod.
	UPROPERTY(Transient)
	TMap<FString, TObjectPtr<UQuorvelEntry>> Entries;

	// Each Mod's scope in ActivatedWorld.
	UPROPERTY(Transient)
	TMap<FString, TObjectPtr<UQuorvelExecutionScope>> ExecutionScopes;

	// Scopes of other worlds, in creation order.
	UPROPERTY(Transient)
	TArray<TObjectPtr<UQuorvelExecutionScope>> PendingWorldScopes;

	// The world whose Mods were last activated.
	TWeakObjectPtr<UWorld> ActivatedWorld;
	// Mods whose scopes Cancel is cancelling right now; they get no new scope.
	TSet<FString> CancellingModIds;

	// The Mod's live scope in World, never made; null when none.
	UQuorvelExecutionScope* Find(const UWorld* World, const FString& ModId) const;
	// The Mod's live scope in World, made (with Outer) when missing; a pending scope of World is
	// promoted once World is the activated world. Null while the Mod's scopes are being cancelled.
	UQuorvelExecutionScope* Ensure(UObject* Outer, UWorld* World, const FString& ModId);
	// Cancels every scope of World (every world when null) and of ModId (every Mod when empty,
	// ignoring case). While they are cancelled no fresh scope is made for their Mods.
	void Cancel(UWorld* World, const FString& ModId);
};

// What the Mods still running keep when the player's profile comes back.
enum class EQuorvelRestoredMods : uint8
{
	// Every record is as it was put aside.
	AsPutAside,
	// The running Mods keep the state they have now.
	KeepRunningState,
};

// The player's own Mod profile, put aside while a server's session profile is in effect.
// Owned by the subsystem; game thread only.
struct QUORVELRUNTIME_API FQuorvelSessionProfileState
{
	// The player's registry, refused packages, order, mounted Mods and start-up progress when the
	// session profile took effect.
	TMap<FString, FQuorvelModRecord> LocalModRecords;
	TArray<FQuorvelInfo> LocalRejectedPackages;
	TArray<FString> LocalUserOrder;
	TArray<FString> LocalMountedModIds;
	FQuorvelStartupProgress LocalProgress;
	// Set id of the session profile in effect, empty when none.
	FString EffectiveSessionId;
	bool bSessionProfileActive = false;

	// The session profile SetId takes effect. The player's profile is put aside the first time
	// only: a second session profile keeps the one put aside before.
	void Enter(const FString& SetId, const FQuorvelModRegistry& Registry, const TArray<FString>& MountedModIds, const FQuorvelStartupProgress& Progress);
	// True when MountedModIds are the Mods mounted when the profile took effect, same packages.
	bool KeepsLocalMounts(const FQuorvelModRegistry& Registry, const TArray<FString>& MountedModIds) const;
	// Gives the player's profile back to Registry and ends the session profile; with
	// KeepRunningState the Mods of MountedModIds keep the state they have now.
	void Restore(FQuorvelModRegistry& Registry, const TArray<FString>& MountedModIds, EQuorvelRestoredMods Restored);
};

// Objects the game exposed to Mods, by handle. Objects are held weakly: one that is gone stops
// resolving at once and its record stays until it is unregistered or the registry is emptied.
struct QUORVELRUNTIME_API FQuorvelExposedObjects
{
	struct FRecord
	{
		TWeakObjectPtr<UObject> Object;
		// The object's world at registration; unset for objects without a world.
		TWeakObjectPtr<UWorld> World;
		FString PublicClassPath;
		FName Channel;
	};

	// A new random handle for the record.
	FQuorvelObjectHandle Add(UObject* Object, const FString& PublicClassPath, FName Channel);
	void Remove(const FQuorvelObjectHandle& Handle) { Records.Remove(Handle.Id); }
	void Empty() { Records.Empty(); }
	// The live object of the handle, unless its recorded world still lives and is not CurrentWorld.
	UObject* Resolve(const FQuorvelObjectHandle& Handle, const UWorld* CurrentWorld) const;
	// Handles of resolvable records of the class path (ignoring case) and channel (any when none).
	TArray<FQuorvelObjectHandle> Find(const FString& PublicClassPath, FName Channel, const UWorld* CurrentWorld) const;
	int32 Num() const { return Records.Num(); }

private:
	UObject* Resolve(const FRecord& Record, const UWorld* CurrentWorld) const;

	TMap<FGuid, FRecord> Records;
};

// Content that running Mods registered under stable ids ("<Mod GUID digits>::<key>").
struct QUORVELRUNTIME_API FQuorvelRegisteredContent
{
	struct FRecord
	{
		FString ModId;
		FSoftObjectPath Asset;
		int32 DataVersion = 1;
	};

	TMap<FString, FRecord> Records;
};

// One socket a Mod added to a host mesh or skeleton, by its runtime name.
struct QUORVELRUNTIME_API FQuorvelAppliedSocket
{
	TWeakObjectPtr<UObject> Target;
	FName SocketName;
};

// What the socket and slot passes added to host assets and to the name registry, per Mod. The
// changed assets and the name maps are held for the collector by whoever owns the record (the
// subsystem's content patches, or a play-in-editor clean-up state), so that the changes stay
// until they are removed.
struct QUORVELRUNTIME_API FQuorvelNamedContributions
{
	// Ids of Mods whose skeleton slot additions were applied.
	TSet<FString> SlotPatchMods;
	// Skeletons changed by slot additions.
	TArray<TObjectPtr<UObject>> AppliedSlotSkeletons;
	// Meshes and skeletons changed by socket additions.
	TArray<TObjectPtr<UObject>> AppliedSocketTargets;
	// Name map of each Mod whose names are registered.
	TMap<FString, TObjectPtr<UQuorvelNameMap>> AppliedNameMaps;
	// Each socket a Mod added, in the order added; targets are weak.
	TMap<FString, TArray<FQuorvelAppliedSocket>> AddedSockets;

	// Reports the held skeletons, socket targets and name maps.
	void AddReferencedObjects(FReferenceCollector& Collector);
	void Empty();
};

DECLARE_DYNAMIC_MULTICAST_DELEGATE(FQuorvelChanged);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FQuorvelVariantChanged, FGuid, ModGuid, bool, bUseSourceProject);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_FourParams(FQuorvelEnableRequestCompleted, FString, ModId, bool, bEnabled, bool, bSucceeded, FString, Message);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FQuorvelStartupChanged, FQuorvelStartupProgress, Progress);
DECLARE_MULTICAST_DELEGATE_FourParams(FQuorvelEnableRequestCompletedNative, const FString& /*ModId*/, bool /*bEnabled*/, bool /*bSucceeded*/,
	const FString& /*Message*/);

// Called for the workspace Mod just before its content is registered; bound by the editor.
DECLARE_DELEGATE_RetVal_TwoParams(bool, FQuorvelPrepareEditorSource, FQuorvelManifest&, FString&);

// The game's Mod manager: finds the installed Mods, keeps the player's choices, orders them,
// prepares them on a worker, mounts them one per tick and becomes Ready. One per game instance;
// everything but the preparation task runs on the game thread. Its state lives in what it owns:
// its Contract, last error and teardown flag (Status), the registry of Mods and choices
// (Registry) with its settings file (UserSettings) and the discovery that fills it (Discovery),
// the start-up driver (StartupDriver, whose state is Startup), the mounted Mods (Mounted), the
// content patches it applied with their removal (ContentPatches), the stopping of running Mods
// (Stopping), the player's enable and disable requests (ModChoices), the execution scopes
// (WorldScopes) and the player's profile put aside for a session (SessionProfile).
UCLASS(BlueprintType)
class QUORVELRUNTIME_API UQuorvelSubsystem : public UGameInstanceSubsystem
{
	GENERATED_BODY()

public:
	UQuorvelSubsystem();
	~UQuorvelSubsystem() override;

	UWorld* GetWorld() const override;
	void Initialize(FSubsystemCollectionBase& Collection) override;
	void Deinitialize() override;

	UPROPERTY(BlueprintAssignable, Category = "Quorvel")
	FQuorvelChanged OnChanged;

	UPROPERTY(BlueprintAssignable, Category = "Quorvel")
	FQuorvelVariantChanged OnVariantChanged;

	UPROPERTY(BlueprintAssignable, Category = "Quorvel")
	FQuorvelEnableRequestCompleted OnEnableRequestCompleted;

	UPROPERTY(BlueprintAssignable, Category = "Quorvel|Startup")
	FQuorvelStartupChanged OnStartupProgress;

	UPROPERTY(BlueprintAssignable, Category = "Quorvel|Startup")
	FQuorvelChanged OnReady;

	// Broadcast right after OnReady.
	FSimpleMulticastDelegate OnReadyNative;
	// Broadcast together with OnChanged.
	FSimpleMulticastDelegate OnChangedNative;
	// Broadcast right after OnEnableRequestCompleted, with the same values.
	FQuorvelEnableRequestCompletedNative OnEnableRequestCompletedNative;

	static FQuorvelPrepareEditorSource PrepareEditorSource;

	UFUNCTION(BlueprintCallable, Category = "Quorvel|Startup")
	void CancelStartup();

	// Queue metadata refresh, verification and staged mounting; completion is reported by OnReady.
	UFUNCTION(BlueprintCallable, Category = "Quorvel")
	bool DiscoverMods();

	UFUNCTION(BlueprintPure, Category = "Quorvel")
	FString GetLastError() const;

	UFUNCTION(BlueprintPure, Category = "Quorvel")
	FString GetModsDirectory() const;

	// Every installed Mod package as display records, refused packages included: the Mods in the
	// player's order first, then the others by id (ignoring case).
	UFUNCTION(BlueprintPure, Category = "Quorvel")
	TArray<FQuorvelInfo> GetInstalledMods() const;

	// The id of the first enabled Mod of GetInstalledMods with the GUID; empty when none.
	FString FindEnabledModId(const FGuid& ModGuid) const;

	UFUNCTION(BlueprintPure, Category = "Quorvel|Startup")
	FQuorvelStartupProgress GetStartupProgress() const;

	UFUNCTION(BlueprintPure, Category = "Quorvel")
	bool HasContract() const;

	UFUNCTION(BlueprintPure, Category = "Quorvel|Startup")
	bool IsReady() const;

	UFUNCTION(BlueprintCallable, Category = "Quorvel|Startup")
	bool RetryStartup();

	// Queues one logical enable/disable operation; dependent Mods are changed with it.
	UFUNCTION(BlueprintCallable, Category = "Quorvel|Management")
	bool RequestSetModEnabled(const FString& ModId, bool bEnabled);

	// Selects the author project variant of a Mod; a restart may be required when the Mod is already loaded.
	UFUNCTION(BlueprintCallable, Category = "Quorvel|Management")
	bool SelectVariant(FGuid ModGuid, bool bUseSourceProject, FString& OutError);

	// Installs a Mod package from anywhere on disk into the Mods folder.
	UFUNCTION(BlueprintCallable, Category = "Quorvel|Management")
	bool ImportMod(const FString& ArchivePath, FString& OutModId, FString& OutError);

	// Commit a drag/drop order once. The returned order always places dependencies first.
	UFUNCTION(BlueprintCallable, Category = "Quorvel|Management")
	bool SetModOrder(const TArray<FString>& RequestedOrder, TArray<FString>& OutAppliedOrder, FString& OutError);

	const UQuorvelContract* GetContract() const;

	// The things that two or more applied Mods change, with the winning Mod of each.
	UFUNCTION(BlueprintPure, Category = "Quorvel")
	TArray<FQuorvelConflictInfo> GetModConflicts() const;

	// The world gate's question for a Game or PIE world of this game instance: false holds the
	// world back (it becomes PendingWorld) until readiness is Ready.
	bool CanBeginWorld(UWorld* World);
	bool IsStartupLoadingWorld(const UWorld* World) const;

	// Starts each mounted Mod's entry in its execution scope of the current world; true when every
	// mounted Mod ended Active.
	bool ActivateForWorld();
	// Stops the entries when World is the activated world, keeps objects that travelled on to
	// another world of this game instance, and cancels World's scopes.
	void DeactivateForWorld(UWorld* World);

	// Execution scopes: the Mod's scope in World, made when missing (pending while World is not
	// the activated world); null while the Mod cannot run or is being torn down.
	UQuorvelExecutionScope* EnsureModExecutionScope(UWorld* World, const FString& ModId);
	// The Mod's live scope in the current world; never makes one.
	UFUNCTION(BlueprintPure, Category = "Quorvel|Lifetime")
	UQuorvelExecutionScope* GetModExecutionScope(const FString& ModId) const;

	// The published types, sorted by class path ignoring case.
	UFUNCTION(BlueprintPure, Category = "Quorvel")
	TArray<FQuorvelTypeInfo> GetPublicTypes() const;

	// Mod types that derive from a game type whose Contract record allows derived queries: all
	// ancestors with bRecursive, else direct children; in mount order, then by class path.
	UFUNCTION(BlueprintPure, Category = "Quorvel")
	TArray<FQuorvelTypeInfo> FindDerivedTypes(const FString& BaseClassPath, bool bRecursive = true, bool bIncludeAbstract = false) const;
	UFUNCTION(BlueprintPure, Category = "Quorvel")
	TArray<FQuorvelTypeInfo> FindDerivedTypesForMod(const FString& BaseClassPath, const FString& ModId, bool bRecursive = true, bool bIncludeAbstract = false) const;
	// The derived types of one Mod (every Mod when ModId is empty) resolved to verified classes.
	UFUNCTION(BlueprintCallable, Category = "Quorvel")
	TArray<UClass*> FindDerivedModClasses(UClass* BaseClass, const FString& ModId, bool bRecursive = true, bool bIncludeAbstract = false) const;

	// Exposure of game objects to Mods under a public class of the Contract that allows it; the
	// invalid handle when refused.
	FQuorvelObjectHandle RegisterExposedObject(UObject* Object, const FString& PublicClassPath, FName Channel);
	void UnregisterExposedObject(const FQuorvelObjectHandle& Handle);
	UFUNCTION(BlueprintPure, Category = "Quorvel|Objects")
	TArray<FQuorvelObjectHandle> FindExposedObjects(const FString& PublicClassPath, FName Channel) const;
	UFUNCTION(BlueprintPure, Category = "Quorvel|Objects")
	UObject* ResolveExposedObject(const FQuorvelObjectHandle& Handle) const;

	// Stable content ids of running Mods. Registration belongs to the Mod's scope in the current
	// world and ends with it.
	UFUNCTION(BlueprintCallable, Category = "Quorvel|Content")
	bool RegisterModContent(const FString& ModId, const FString& Key, const FSoftObjectPath& Asset, int32 DataVersion, FString& OutStableId, FString& OutError);
	UFUNCTION(BlueprintCallable, Category = "Quorvel|Content")
	UObject* ResolveModContent(const FString& StableId) const;
	UFUNCTION(BlueprintPure, Category = "Quorvel|Content")
	bool IsContentRegistered(const FString& StableId) const;
	UFUNCTION(BlueprintPure, Category = "Quorvel|Content")
	bool GetRegisteredContentInfo(const FString& StableId, FGuid& OutModGuid, int32& OutDataVersion) const;
	UFUNCTION(BlueprintPure, Category = "Quorvel|Management")
	bool IsModRegistered(const FString& ModId) const;

	// Type registry: the published record of a class path (ignoring case), and the loaded class
	// once it matches its verified record exactly; refusals write their coded text to OutError.
	const FQuorvelTypeInfo* FindType(const FString& ClassPath) const;
	bool IsRegisteredType(const FString& ClassPath) const;
	bool IsInstantiationAllowed(const FString& ClassPath) const;
	UClass* ResolveRegisteredType(const FSoftClassPath& ClassPath, FString& OutError) const;

	// Session profiles: a server's prepared Mod set made the effective one in place of the
	// player's, and the player's own profile back. Game thread only.
	bool ApplyPreparedSessionProfile(const FString& SetId, const TArray<FQuorvelPreparedSessionMod>& Mods, bool& bOutRestartRequired, FString& OutError);
	bool RestoreLocalProfile(bool& bOutRestartRequired, FString& OutError);
	// On a server: the running Mods as its clients need them, in mount order.
	bool GetEffectiveSessionSources(TArray<FQuorvelSessionSource>& OutSources, FString& OutError) const;
	void ReportSessionPreparationFailure(const FString& Message);
	const FString& GetEffectiveSessionId() const { return SessionProfile.EffectiveSessionId; }
	bool IsSessionProfileActive() const { return SessionProfile.bSessionProfileActive; }

	// A snapshot of the named contributions of this subsystem's Mods, which the editor takes back
	// after a play-in-editor run (FQuorvelPIECleanupState::Cleanup); the subsystem is unchanged.
	TSharedPtr<FQuorvelPIECleanupState, ESPMode::ThreadSafe> CreatePIECleanupState() const;

	// Prepares a package downloaded from a server into the verified caches.
	static bool PrepareNetworkArchive(const FString& ArchivePath, int64 PayloadLimit, const TArray<FString>& AllowedOverridePackages,
		FQuorvelPreparedSessionMod& OutMod, FString& OutError);

	// Releases a Mod the editor process mounted: its override Paks, then its content.
	static bool TryUnmountEditorMod(const FString& ModNamespace, const TArray<FString>& OverridePackages, FString& OutError);
	// Each namespace mounted in this process, with the game packages its override Paks replace.
	static void GetEditorMounts(TMap<FString, TArray<FString>>& OutMounts);

private:
	friend struct FQuorvelSubsystemTestAccess;

	// State and readiness.
	void Notify();
	void PublishStartupProgress();
	bool IsSafeMenuWorld() const;

	// Process profile claim.
	bool ClaimProcessProfile(const TArray<FString>& LoadOrder, FString& OutError);
	bool CanChangeEffectiveProfile(FString& OutError) const;
	// Session profiles: mounts a server's set in place of the player's Mods, reports it Ready, or
	// marks each of its Mods failed with what the mount left loaded.
	bool MountSessionSet(const TArray<FQuorvelPreparedSessionMod>& Mods, const TArray<FString>& ServerOrder, bool& bOutRestartRequired, FString& OutError);
	void PublishSessionSetReady();
	void FailSessionSet(bool& bOutRestartRequired, FString& OutError);

	// Takes back what the patch passes installed for a Mod that failed (see
	// FQuorvelContentPatches::RollBack) and cancels its execution scopes.
	void RollbackFailedContributions(const FString& ModId);
	// The Mod's sockets, slots and names, unless something still uses them; true when gone.
	bool RemoveNamedContributions(const FString& ModId);

	// Hands objects that Mods made in World and that now live in another world of this game
	// instance to the Mod's scope there.
	void TransferTravelObjects(UWorld* World);

	// Execution scopes: cancels every scope of World (every world when null) and of ModId (every
	// Mod when empty).
	void CancelExecutionScopes(UWorld* World, const FString& ModId);

	// The entries and execution scopes of the Mods, by world.
	UPROPERTY(Transient)
	FQuorvelWorldScopes WorldScopes;

	// The Contract, the last error and whether teardown began.
	TUniquePtr<FQuorvelSubsystemStatus> Status;
	// The registry of Mods and the player's choices.
	FQuorvelModRegistry Registry;
	// The settings file of the player's choices.
	TUniquePtr<FQuorvelUserSettings> UserSettings;
	// Reads the installed packages' metadata into Registry.
	TUniquePtr<FQuorvelDiscovery> Discovery;
	// The start-up in progress: preparation, ticker, progress and the held world.
	TUniquePtr<FQuorvelStartupDriverState> Startup;
	// What each tick of a start-up does, and the loader that mounts the Mods of the load order.
	TUniquePtr<FQuorvelStartupDriver> StartupDriver;
	// The mounted Mods, their published types and the map families they own.
	FQuorvelMountedMods Mounted;
	// The content patch passes over Registry and Mounted, what they changed for each Mod, and its
	// removal.
	TUniquePtr<FQuorvelContentPatches> ContentPatches;
	// Stops running Mods and takes back what they changed.
	TUniquePtr<FQuorvelStopping> Stopping;
	// The player's enable and disable requests, one at a time.
	TUniquePtr<FQuorvelModChoices> ModChoices;
	// The player's profile put aside while a session profile is in effect.
	FQuorvelSessionProfileState SessionProfile;
	// Objects exposed to Mods; emptied when the activated world ends.
	FQuorvelExposedObjects ExposedObjects;
	// Content registered by running Mods.
	FQuorvelRegisteredContent RegisteredContent;
};
