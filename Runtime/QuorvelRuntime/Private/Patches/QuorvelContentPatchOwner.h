#pragma once

#include "CoreMinimal.h"
#include "QuorvelSubsystem.h"
#include "Patches/QuorvelPatchPasses.h"
#include "UObject/GarbageCollection.h"

class UQuorvelDataTablePatch;
class UQuorvelFunctionPatch;

// The rule of an asset-override conflict row.
namespace QuorvelConflictTexts
{
	inline constexpr const TCHAR* AssetOverride = TEXT("The first valid Mod wins for assets at the same path; later overrides are skipped");
}

// One run of the content patch passes: the Contract the patches are checked against, the load
// order (a Mod's position orders its changes) and whether the run only checks or also applies.
struct FQuorvelPatchPassRun
{
	const UQuorvelContract* Contract = nullptr;
	TArray<FString> LoadOrder;
	EQuorvelPatchMode Mode = EQuorvelPatchMode::Validate;
};

// The content patches of one Mod subsystem: the passes that check and apply them over the
// subsystem's registry and mounted Mods, what they changed, and the removal of it. The function,
// data-table and text-layer changes live in their services, keyed by the subsystem; the named
// contributions (sockets, slots, name maps) and the slot conflict rows live here. The owner holds
// the changed assets for the collector while its subsystem lives. Game thread only.
class FQuorvelContentPatches : public FGCObject
{
public:
	FQuorvelContentPatches(UQuorvelSubsystem& InOwner, FQuorvelModRegistry& InRegistry, FQuorvelMountedMods& InMounted)
		: Owner(InOwner)
		, Registry(InRegistry)
		, Mounted(InMounted)
	{
	}

	void AddReferencedObjects(FReferenceCollector& Collector) override { Named.AddReferencedObjects(Collector); }
	FString GetReferencerName() const override { return TEXT("Quorvel content patches"); }

	// The Mod's function routes and default-value changes, then its text layer.
	void RemoveScriptContributions(const FString& ModId);
	// The Mod's sockets, slots and names, unless something still uses them (see
	// RemoveModNamedContributions); true when gone or when FindManifest does not know the Mod.
	[[nodiscard]] bool RemoveNamedContributions(const FString& ModId, TFunctionRef<const FQuorvelManifest*(const FString&)> FindManifest);
	// The Mod's data-table changes and its named contributions, both always tried; false when
	// either stays (the Mod then needs a restart).
	[[nodiscard]] bool RemoveHeldContributions(const FString& ModId, TFunctionRef<const FQuorvelManifest*(const FString&)> FindManifest);
	// The same for several Mods at once; returns the Mods whose contributions stay.
	[[nodiscard]] TSet<FString> RemoveHeldContributions(const TArray<FString>& ModIds, TFunctionRef<const FQuorvelManifest*(const FString&)> FindManifest);
	// Every change this subsystem applied, as the subsystem ends: names leave the registry and the
	// changed assets are let go first (UnregisterNames), then function, data-table and text-layer
	// changes are removed (RemoveAll).
	void UnregisterNames();
	void RemoveAll();

	// Conflict rows of the patch passes: shared slot names, then functions, then data-table fields.
	TArray<FQuorvelConflictInfo> AllConflicts() const;

	// The passes. Each walks the enabled Mods it concerns and leaves a Mod that declares nothing of
	// its kind untouched. A Mod whose patches fail loses what the pass installed for it and its
	// published types, and becomes Failed with the text, which also goes to InOutLastError (left
	// as it is when nothing fails). True when no Mod failed; the socket and slot passes are false
	// without a Contract.
	bool RunPasses(const FQuorvelPatchPassRun& Run, FString& InOutLastError);
	bool ApplySocketPatches(const FQuorvelPatchPassRun& Run, FString& InOutLastError);
	bool ApplySkeletonSlotPatches(const FQuorvelPatchPassRun& Run, FString& InOutLastError);
	bool ApplyFunctionPatches(const FQuorvelPatchPassRun& Run, FString& InOutLastError);
	bool ApplyDataPatches(const FQuorvelPatchPassRun& Run, FString& InOutLastError);
	bool ApplyLocalizationPatches(const FQuorvelPatchPassRun& Run, FString& InOutLastError);

	// Takes back what the passes installed for a Mod that failed; it stays mounted, and is marked
	// restart-required when a table or named contribution cannot go while the game runs.
	void RollBack(const FString& ModId);

	FQuorvelNamedContributions Named;
	// The shared slot names that Mods claimed in different groups, from the last slot pass.
	TArray<FQuorvelConflictInfo> Conflicts;

private:
	// Loads and checks every function or data-table patch the Mod's manifest declares.
	bool LoadFunctionPatches(const FQuorvelModRecord& Record, const UQuorvelContract* Contract, TArray<const UQuorvelFunctionPatch*>& OutPatches,
		FString& OutError) const;
	bool LoadDataPatches(const FQuorvelModRecord& Record, const UQuorvelContract* Contract, TArray<const UQuorvelDataTablePatch*>& OutPatches,
		FString& OutError) const;

	UQuorvelSubsystem& Owner;
	FQuorvelModRegistry& Registry;
	FQuorvelMountedMods& Mounted;
};

// FindManifest over a registry's records: the manifest of the Mod's record, or null.
inline auto RecordManifestLookup(const TMap<FString, FQuorvelModRecord>& Records)
{
	return [&Records](const FString& Id) -> const FQuorvelManifest* {
		const FQuorvelModRecord* Record = Records.Find(Id);
		return Record ? &Record->Manifest : nullptr;
	};
}

// Removes one Mod's named contributions from the bookkeeping's assets and from the name registry,
// unless something still uses them: a scene component attached to an added socket, an animation
// instance or montage using an added slot, or an object (outside Target and ReferenceOwner)
// referencing an added socket object. All or nothing: false changes nothing. True as well for a
// Mod that FindManifest does not know. The assets no remaining Mod needs are released.
bool RemoveModNamedContributions(const FString& ModId, TFunctionRef<const FQuorvelManifest*(const FString&)> FindManifest,
	FQuorvelNamedContributions& Named, const UObject* ReferenceOwner);
// The same for several Mods, one after another; the live objects are searched for references to
// their socket objects once for all of them. One result per listed Mod.
TArray<bool> RemoveModsNamedContributions(const TArray<FString>& ModIds, TFunctionRef<const FQuorvelManifest*(const FString&)> FindManifest,
	FQuorvelNamedContributions& Named, const UObject* ReferenceOwner);
