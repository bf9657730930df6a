#pragma once

#include "CoreMinimal.h"
#include "GameFramework/SaveGame.h"
#include "QuorvelSaveSubsystem.h"
#include "UObject/SoftObjectPath.h"
#include "QuorvelSaveTestTypes.generated.h"

UENUM(BlueprintType)
enum class EQuorvelTestSaveMood : uint8
{
	Calm = 0,
	Bold = 1,
	Wary = 2,
};

USTRUCT(BlueprintType)
struct FQuorvelTestSaveEntry
{
	GENERATED_BODY()

	UPROPERTY(SaveGame)
	FString Label;

	UPROPERTY(SaveGame)
	int32 Count = 0;
};

// Saved data with a SaveGame property of every kind a Mod's data uses, and one property that is
// not saved.
UCLASS(BlueprintType)
class UQuorvelTestSaveGame : public USaveGame
{
	GENERATED_BODY()

public:
	UPROPERTY(SaveGame)
	bool bFlag = false;
	UPROPERTY(SaveGame)
	uint8 Byte = 0;
	UPROPERTY(SaveGame)
	int32 Counter = 0;
	UPROPERTY(SaveGame)
	int64 Big = 0;
	UPROPERTY(SaveGame)
	float Ratio = 0.0f;
	UPROPERTY(SaveGame)
	double Precise = 0.0;
	UPROPERTY(SaveGame)
	FString Text;
	UPROPERTY(SaveGame)
	FName Name;
	UPROPERTY(SaveGame)
	FText Title;
	UPROPERTY(SaveGame)
	EQuorvelTestSaveMood Mood = EQuorvelTestSaveMood::Calm;
	UPROPERTY(SaveGame)
	FGuid Id;
	UPROPERTY(SaveGame)
	FQuorvelTestSaveEntry Entry;
	UPROPERTY(SaveGame)
	TObjectPtr<UObject> Reference;
	UPROPERTY(SaveGame)
	FSoftObjectPath SoftPath;
	UPROPERTY(SaveGame)
	TArray<int32> Numbers;
	UPROPERTY(SaveGame)
	TSet<FString> Tags;
	UPROPERTY(SaveGame)
	TMap<FString, int32> Scores;

	// Not saved: comes back as the class default.
	UPROPERTY()
	int32 NotSaved = 7;
};

// Another save class of the game that the Contract does not publish.
UCLASS(BlueprintType)
class UQuorvelTestForeignSaveGame : public USaveGame
{
	GENERATED_BODY()

public:
	UPROPERTY(SaveGame)
	int32 Counter = 0;
};

// A migration that records its calls and answers with a new object of ResultClass carrying the
// previous counter plus 100.
UCLASS()
class UQuorvelTestSaveMigration : public UQuorvelSaveMigration
{
	GENERATED_BODY()

public:
	bool Migrate_Implementation(int32 FromVersion, int32 ToVersion, USaveGame* Previous, USaveGame*& Result) override;

	TArray<FString> Calls;
	bool bSucceed = true;
	UClass* ResultClass = nullptr;
};

// A host storage provider that keeps records in memory and holds asynchronous requests until the
// test answers them.
UCLASS()
class UQuorvelTestSaveStorage : public UQuorvelSaveStorageProvider
{
	GENERATED_BODY()

public:
	bool WriteRecord_Implementation(const FString& GameId, const FGuid& ModGuid, const FString& Slot, const FString& Record, FString& Error) override;
	bool ReadRecord_Implementation(const FString& GameId, const FGuid& ModGuid, const FString& Slot, FString& Record, FString& Error) override;
	bool BeginWriteRecord_Implementation(const FGuid& RequestId, const FString& GameId, const FGuid& ModGuid, const FString& Slot, const FString& Record,
		FString& Error) override;
	bool BeginReadRecord_Implementation(const FGuid& RequestId, const FString& GameId, const FGuid& ModGuid, const FString& Slot, FString& Error) override;
	void CancelRecordRequest_Implementation(const FGuid& RequestId) override;

	static FString Key(const FString& GameId, const FGuid& ModGuid, const FString& Slot);

	TMap<FString, FString> Records;
	TArray<FGuid> Begun;
	TArray<FGuid> Cancelled;
	// Answers of the synchronous calls and of the asynchronous starts.
	bool bAccept = true;
};

// Records every event of a save subsystem as one line of text, in order.
UCLASS()
class UQuorvelTestSaveListener : public UObject
{
	GENERATED_BODY()

public:
	void Listen(UQuorvelSaveSubsystem* Saves);

	UFUNCTION()
	void Completed(FGuid RequestId, FGuid ModGuid, FString Slot, USaveGame* Data);
	UFUNCTION()
	void Failed(FGuid RequestId, FString Error);
	UFUNCTION()
	void Cancelled(FGuid RequestId);
	UFUNCTION()
	void Saved(FGuid ModGuid, FString Slot, USaveGame* Data);
	UFUNCTION()
	void Loaded(FGuid ModGuid, FString Slot, USaveGame* Data);
	UFUNCTION()
	void Unavailable(FGuid ModGuid, TArray<FString> UnavailableContent);

	TArray<FString> Events;
	UPROPERTY()
	TArray<TObjectPtr<USaveGame>> Objects;
};
