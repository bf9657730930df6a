#pragma once

#include "CoreMinimal.h"
#include "GameFramework/SaveGame.h"
#include "Subsystems/GameInstanceSubsystem.h"
#include "Templates/SharedPointer.h"
#include "UObject/Object.h"
#include "QuorvelSaveSubsystem.generated.h"

class FJsonObject;
class UQuorvelSubsystem;
struct FQuorvelInfo;
struct FQuorvelSaveRequestState;
namespace QuorvelSaveRecord
{
	struct FCheckedPayload;
	struct FFields;
}

// One Mod that saved data depends on.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelSaveRequirement
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	FGuid ModGuid;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	FString VersionRange = TEXT("*");

	// An optional Mod may be missing when the record is loaded; it must be listed in the project
	// setting OptionalSaveModGuids.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	bool bOptional = false;
};

// The asynchronous save requests in flight, the record paths their writes lock and the objects
// that writes serialise. Owned by the save subsystem, which holds it reflected so that the
// collector keeps the objects. Game thread only.
USTRUCT()
struct QUORVELRUNTIME_API FQuorvelSaveRequestTable
{
	GENERATED_BODY()

	TMap<FGuid, TSharedPtr<FQuorvelSaveRequestState, ESPMode::ThreadSafe>> Requests;
	// The request that writes each record path.
	TMap<FString, FGuid> WriteLocks;

	UPROPERTY()
	TMap<FGuid, TObjectPtr<USaveGame>> RequestData;

	// The request joins the table; a write without an error locks its record path.
	void Add(const TSharedRef<FQuorvelSaveRequestState, ESPMode::ThreadSafe>& State);
	// The request leaves the table with its object, and its lock when it holds one.
	void Forget(const FQuorvelSaveRequestState& State);
	TSharedPtr<FQuorvelSaveRequestState, ESPMode::ThreadSafe> Find(const FGuid& RequestId) const { return Requests.FindRef(RequestId); }
	bool Contains(const FGuid& RequestId) const { return Requests.Contains(RequestId); }
	bool IsWriteLocked(const FString& RecordPath) const { return WriteLocks.Contains(RecordPath); }
	int32 Num() const { return Requests.Num(); }
	// No request, lock or object is left.
	bool IsIdle() const { return Requests.IsEmpty() && WriteLocks.IsEmpty() && RequestData.IsEmpty(); }
};

DECLARE_DYNAMIC_MULTICAST_DELEGATE_FourParams(FQuorvelSaveRequestCompleted, FGuid, RequestId, FGuid, ModGuid, FString, Slot, USaveGame*, Data);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FQuorvelSaveRequestFailed, FGuid, RequestId, FString, Error);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FQuorvelSaveRequestCancelled, FGuid, RequestId);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_ThreeParams(FQuorvelSaveObserved, FGuid, ModGuid, FString, Slot, USaveGame*, Data);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FQuorvelOptionalSaveContent, FGuid, ModGuid, TArray<FString>, UnavailableContent);

// Host storage: a game object that keeps save records in the game's own container instead of
// files. What it reads back still passes the full validation of a load. An asynchronous provider
// answers through UQuorvelSaveSubsystem::CompleteStorageRequest; a cancelled request must never
// commit later.
UCLASS(Blueprintable, BlueprintType)
class QUORVELRUNTIME_API UQuorvelSaveStorageProvider : public UObject
{
	GENERATED_BODY()

public:
	UFUNCTION(BlueprintNativeEvent, Category = "Quorvel|Save")
	bool WriteRecord(const FString& GameId, const FGuid& ModGuid, const FString& Slot, const FString& Record, FString& Error);

	UFUNCTION(BlueprintNativeEvent, Category = "Quorvel|Save")
	bool ReadRecord(const FString& GameId, const FGuid& ModGuid, const FString& Slot, FString& Record, FString& Error);

	UFUNCTION(BlueprintNativeEvent, Category = "Quorvel|Save")
	bool BeginWriteRecord(const FGuid& RequestId, const FString& GameId, const FGuid& ModGuid, const FString& Slot, const FString& Record, FString& Error);

	UFUNCTION(BlueprintNativeEvent, Category = "Quorvel|Save")
	bool BeginReadRecord(const FGuid& RequestId, const FString& GameId, const FGuid& ModGuid, const FString& Slot, FString& Error);

	UFUNCTION(BlueprintNativeEvent, Category = "Quorvel|Save")
	void CancelRecordRequest(const FGuid& RequestId);
};

// A Mod's conversion of its saved data between data versions, registered while the Mod is active.
UCLASS(Blueprintable, BlueprintType)
class QUORVELRUNTIME_API UQuorvelSaveMigration : public UObject
{
	GENERATED_BODY()

public:
	// Builds Result from Previous; false (or a Result that is not a permitted save class) fails the
	// load and leaves the stored record as it was.
	UFUNCTION(BlueprintNativeEvent, Category = "Quorvel|Save")
	bool Migrate(int32 FromVersion, int32 ToVersion, USaveGame* Previous, USaveGame*& Result);
};

// Whether a save record decoded by the save subsystem raises the load events.
enum class EQuorvelDecodeEvents : uint8
{
	Quiet,
	Broadcast,
};

// Saves and loads the data of active Mods as save records: one JSON file per game, Mod and slot
// under "Saved/Quorvel/Saves", validated completely against the running game before an object is
// built from it. Game thread only; the asynchronous requests stage and read files on a pool
// thread and report back on the game thread.
UCLASS(BlueprintType)
class QUORVELRUNTIME_API UQuorvelSaveSubsystem : public UGameInstanceSubsystem
{
	GENERATED_BODY()

public:
	UQuorvelSaveSubsystem();
	~UQuorvelSaveSubsystem() override;

	void Initialize(FSubsystemCollectionBase& Collection) override;
	void Deinitialize() override;

	// An asynchronous request succeeded.
	UPROPERTY(BlueprintAssignable, Category = "Quorvel|Save")
	FQuorvelSaveRequestCompleted OnSaveRequestCompleted;

	UPROPERTY(BlueprintAssignable, Category = "Quorvel|Save")
	FQuorvelSaveRequestFailed OnSaveRequestFailed;

	UPROPERTY(BlueprintAssignable, Category = "Quorvel|Save")
	FQuorvelSaveRequestCancelled OnSaveRequestCancelled;

	// A record was stored; host save systems may keep the validated result in their own container.
	UPROPERTY(BlueprintAssignable, Category = "Quorvel|Save")
	FQuorvelSaveObserved OnValidatedSave;

	// A record was loaded and validated.
	UPROPERTY(BlueprintAssignable, Category = "Quorvel|Save")
	FQuorvelSaveObserved OnValidatedLoad;

	// A loaded record referred to optional content that is not available.
	UPROPERTY(BlueprintAssignable, Category = "Quorvel|Save")
	FQuorvelOptionalSaveContent OnOptionalContentUnavailable;

	// Saves Data under the Mod and slot; only properties marked SaveGame are stored. Refused on
	// network clients.
	UFUNCTION(BlueprintCallable, Category = "Quorvel|Save", meta = (AutoCreateRefTerm = "Requirements,ContentIds"))
	bool SaveModData(const FGuid& ModGuid, const FString& Slot, int32 DataVersion, USaveGame* Data, const TArray<FQuorvelSaveRequirement>& Requirements,
		const TArray<FString>& ContentIds, FString& Error);

	// Null when the record is missing or refused; a record of another data version passes through
	// the Mod's registered migration.
	UFUNCTION(BlueprintCallable, Category = "Quorvel|Save")
	USaveGame* LoadModData(const FGuid& ModGuid, const FString& Slot, int32 ExpectedDataVersion, FString& Error);

	// One migration per Mod, accepted only where the Mod may save; it goes with the Mod's execution
	// scope.
	UFUNCTION(BlueprintCallable, Category = "Quorvel|Save")
	bool RegisterMigration(const FGuid& ModGuid, UQuorvelSaveMigration* Migration);

	// Only a host-owned object of this game instance may store records; null restores files.
	UFUNCTION(BlueprintCallable, Category = "Quorvel|Save")
	bool SetHostStorageProvider(UQuorvelSaveStorageProvider* Provider, FString& Error);

	// Asynchronous requests return at once; each ends with exactly one of OnSaveRequestCompleted,
	// OnSaveRequestFailed or OnSaveRequestCancelled on a later game-thread task.
	UFUNCTION(BlueprintCallable, Category = "Quorvel|Save", meta = (AutoCreateRefTerm = "Requirements,ContentIds"))
	FGuid RequestSaveModData(const FGuid& ModGuid, const FString& Slot, int32 DataVersion, USaveGame* Data,
		const TArray<FQuorvelSaveRequirement>& Requirements, const TArray<FString>& ContentIds);

	UFUNCTION(BlueprintCallable, Category = "Quorvel|Save")
	FGuid RequestLoadModData(const FGuid& ModGuid, const FString& Slot, int32 ExpectedDataVersion);

	UFUNCTION(BlueprintCallable, Category = "Quorvel|Save")
	bool CancelSaveRequest(const FGuid& RequestId);

	// The current provider's answer to a request it holds; false when it is not that provider's
	// outstanding request.
	UFUNCTION(BlueprintCallable, Category = "Quorvel|Save")
	bool CompleteStorageRequest(const FGuid& RequestId, UQuorvelSaveStorageProvider* Provider, bool bSucceeded, const FString& Record, const FString& Error);

private:
	friend struct FQuorvelSaveTestAccess;

	using FRequestStateRef = TSharedRef<FQuorvelSaveRequestState, ESPMode::ThreadSafe>;

	// The record location of a Mod's slot, or empty with the refusal.
	FString ResolvePath(const FGuid& ModGuid, const FString& Slot, FString& OutError) const;
	bool PrepareRecord(const FGuid& ModGuid, const FString& Slot, int32 DataVersion, USaveGame* Data, const TArray<FQuorvelSaveRequirement>& Requirements,
		const TArray<FString>& ContentIds, FString& OutPath, FString& OutRecord, FString& OutError) const;
	// PrepareRecord's checks and serialisation: the record's fields, from which its text is made
	// (QuorvelSaveRecord::WriteText, which needs no game thread).
	bool PrepareFields(const FGuid& ModGuid, const FString& Slot, int32 DataVersion, USaveGame* Data, const TArray<FQuorvelSaveRequirement>& Requirements,
		const TArray<FString>& ContentIds, FString& OutPath, QuorvelSaveRecord::FFields& OutFields, FString& OutError) const;
	// Validates a parsed record completely and builds its object. A record handed over alone is
	// released once its payload is decoded. CheckedPayload, when given and checked, is the outcome
	// of the payload step already taken for this record (QuorvelSaveRecord::CheckPayload); the
	// steps before it run as always, so a record is refused by the same first check.
	USaveGame* DecodeRecord(const FGuid& ModGuid, const FString& Slot, int32 ExpectedDataVersion, TSharedPtr<FJsonObject> Record, FString& OutError,
		EQuorvelDecodeEvents Events, TArray<FString>* OutUnavailable, QuorvelSaveRecord::FCheckedPayload* CheckedPayload = nullptr);

	// The Mod subsystem when it is Ready with a Contract whose game id is valid.
	UQuorvelSubsystem* ReadySubsystem() const;
	bool IsNetworkClient() const;
	// The installed, enabled, Active Mod with the GUID.
	bool FindActiveMod(const FGuid& ModGuid, FQuorvelInfo& OutInfo) const;
	bool IsPermittedSaveClass(const FString& ClassPath, const FQuorvelInfo& Owner, UClass** OutClass = nullptr) const;
	// Runs the registered migration of the Mod, or fails.
	USaveGame* Migrate(const FGuid& ModGuid, const FQuorvelInfo& Owner, int32 FromVersion, int32 ToVersion, USaveGame* Previous) const;

	FRequestStateRef BeginRequest(const FGuid& ModGuid, const FString& Slot, int32 DataVersion, bool bWrite);
	void DispatchRequest(const FRequestStateRef& State);
	void RunHostHandOff(const FGuid& RequestId);
	void FinishRequest(const FGuid& RequestId);
	// Forgets a request in the tables (and its clean-up on the scope).
	void ForgetRequest(const FRequestStateRef& State);
	// Posts Work to the game thread; it runs only while this subsystem lives.
	void PostToGameThread(TFunction<void(UQuorvelSaveSubsystem&)> Work);

	// The asynchronous requests in flight.
	UPROPERTY()
	FQuorvelSaveRequestTable RequestTable;

	UPROPERTY()
	TMap<FGuid, TObjectPtr<UQuorvelSaveMigration>> Migrations;

	UPROPERTY()
	TObjectPtr<UQuorvelSaveStorageProvider> StorageProvider;
};
