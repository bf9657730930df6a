#pragma once

#include "QuorvelSaveSubsystem.h"

#include "Saves/QuorvelSaveRequestState.h"

// Reaches the save subsystem's private state and operations from tests, benchmarks and fuzzers.
struct FQuorvelSaveTestAccess
{
	using S = UQuorvelSaveSubsystem;

	static FQuorvelSaveRequestTable& RequestTable(S& Saves) { return Saves.RequestTable; }
	// The registered migrations, by Mod GUID.
	static const TMap<FGuid, TObjectPtr<UQuorvelSaveMigration>>& Migrations(const S& Saves) { return Saves.Migrations; }
	// Every registered migration goes, as when every Mod's scope ends.
	static void ForgetMigrations(S& Saves) { Saves.Migrations.Empty(); }

	static USaveGame* DecodeRecord(S& Saves, const FGuid& ModGuid, const FString& Slot, int32 ExpectedDataVersion, const TSharedPtr<FJsonObject>& Record,
		FString& OutError, TArray<FString>* OutUnavailable = nullptr)
	{
		return Saves.DecodeRecord(ModGuid, Slot, ExpectedDataVersion, Record, OutError, EQuorvelDecodeEvents::Quiet, OutUnavailable);
	}
	static bool PrepareRecord(S& Saves, const FGuid& ModGuid, const FString& Slot, int32 DataVersion, USaveGame* Data, FString& OutPath, FString& OutRecord,
		FString& OutError)
	{
		return Saves.PrepareRecord(ModGuid, Slot, DataVersion, Data, {}, {}, OutPath, OutRecord, OutError);
	}
};
