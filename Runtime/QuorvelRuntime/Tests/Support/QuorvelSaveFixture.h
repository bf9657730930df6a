#pragma once

#include "CoreMinimal.h"
#include "QuorvelWorldFixture.h"

class UGameInstance;
class UQuorvelSaveSubsystem;
class USaveGame;
class UWorld;
struct FQuorvelModRecord;

// A Ready game ("sample-game") whose save subsystem serves three Active Mods in a begun world:
// the owner (with an execution scope, registered content and a save class of its own), a
// dependency (registered content of data version 2) and a Mod listed in OptionalSaveModGuids.
// Records go to a temporary saved folder; the settings come back at the end.
class FQuorvelSaveFixture
{
public:
	FQuorvelSaveFixture();
	~FQuorvelSaveFixture();
	FQuorvelSaveFixture(const FQuorvelSaveFixture&) = delete;
	FQuorvelSaveFixture& operator=(const FQuorvelSaveFixture&) = delete;

	static const FString GameId;
	static const FGuid OwnerGuid;
	static const FGuid DependencyGuid;
	static const FGuid OptionalGuid;
	static const FString OwnerId;
	static const FString DependencyId;
	static const FString OptionalId;
	// Registered by the owner (data version 1) and the dependency (data version 2).
	static const FString OwnerContentId;
	static const FString DependencyContentId;
	// Registered by the optional Mod (data version 1).
	static const FString OptionalContentId;

	// The Mods' Blueprint save class "/QV_<owner>/Saves/BP_ModSave.BP_ModSave_C": a SaveGame
	// variable of every kind a Blueprint has, and "Unsaved" without the flag.
	UClass* ModSaveClass() const { return SaveClass; }
	// A new object of the Mod's save class with every saved variable set from Seed, and Unsaved 5;
	// PaddingChars "x" characters follow its text, to make large records.
	USaveGame* NewData(int32 Seed, int32 PaddingChars = 0) const;
	// The Seed that NewData used, read back from the saved variables; -1 when they do not agree.
	static int32 SeedOf(const USaveGame* Data);

	// A further installed Mod record, Active and enabled, with the display fields the saves read.
	FQuorvelModRecord& AddActiveMod(const FString& Id, const FGuid& Guid, const FString& Version);
	// The plugin name of a Mod GUID: "QV_" and 32 upper-case digits.
	static FString PluginName(const FGuid& Guid);

	FString RecordPath(const FString& Slot) const;

	FQuorvelWorldFixture World;
	UGameInstance* GameInstance = nullptr;
	UQuorvelSubsystem* Mods = nullptr;
	UQuorvelSaveSubsystem* Saves = nullptr;
	UWorld* PlayWorld = nullptr;

private:
	UClass* SaveClass = nullptr;
	TArray<FGuid> PreviousOptionalGuids;
};
