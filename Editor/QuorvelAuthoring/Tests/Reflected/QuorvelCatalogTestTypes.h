#pragma once

#include "CoreMinimal.h"
#include "Engine/CancellableAsyncAction.h"
#include "Engine/DataTable.h"
#include "Engine/LatentActionManager.h"
#include "GameFramework/Actor.h"
#include "K2Node.h"
#include "Kismet/BlueprintAsyncActionBase.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "UObject/SoftObjectPtr.h"
#include "QuorvelCatalogTestTypes.generated.h"

// A game actor with a remote procedure, for the replication schema of classes derived from it.
UCLASS(Blueprintable)
class AQuorvelCatalogNetActor : public AActor
{
	GENERATED_BODY()

public:
	UFUNCTION(Client, Reliable)
	void ClientNotify(int32 Code, bool bLoud);
};

USTRUCT()
struct FQuorvelCatalogTestStats
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere)
	int32 Power = 0;

	UPROPERTY(EditAnywhere)
	float Weight = 0.0f;
};

// A row of a host item table: authored text, a number, a nested struct, a name, assets and a list
// of authored texts.
USTRUCT()
struct FQuorvelCatalogTestRow : public FTableRowBase
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere)
	FString Label;

	UPROPERTY(EditAnywhere)
	int32 Count = 0;

	UPROPERTY(EditAnywhere)
	FQuorvelCatalogTestStats Stats;

	UPROPERTY(EditAnywhere)
	FName Tag;

	UPROPERTY(EditAnywhere)
	TSoftObjectPtr<UObject> Icon;

	UPROPERTY(EditAnywhere)
	UObject* Prop = nullptr;

	UPROPERTY(EditAnywhere)
	TArray<FString> Aliases;
};

// A row of a Mod table whose cells name other assets without loading them: softly, lazily, and
// weakly (a weak cell only while its object is in memory).
USTRUCT()
struct FQuorvelCatalogTestLinkRow : public FTableRowBase
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere)
	TSoftObjectPtr<UObject> Soft;

	UPROPERTY()
	TLazyObjectPtr<UObject> Lazy;

	UPROPERTY()
	TWeakObjectPtr<UObject> Weak;
};

// A row of numbers: a float cell, and a vector whose components the engine prints with six
// decimals.
USTRUCT()
struct FQuorvelCatalogTestPlaceRow : public FTableRowBase
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere)
	float Speed = 1.0f;

	UPROPERTY(EditAnywhere)
	FVector Spawn = FVector(1.0, 0.0, 0.0);
};

// A struct without members, and a row that holds one: a cell no text can address.
USTRUCT()
struct FQuorvelCatalogTestEmpty
{
	GENERATED_BODY()
};

USTRUCT()
struct FQuorvelCatalogTestHollowRow : public FTableRowBase
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere)
	FQuorvelCatalogTestEmpty Nothing;
};

// A game class whose Blueprints the game lets Mods patch: an event, a callable function and
// editable defaults.
UCLASS(Blueprintable)
class UQuorvelCatalogHostBase : public UObject
{
	GENERATED_BODY()

public:
	UFUNCTION(BlueprintImplementableEvent, Category = "Test")
	void OnCheer(int32 Volume);

	UFUNCTION(BlueprintCallable, Category = "Test")
	void Shout(int32 Volume) { Shouts += Volume; }

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Test")
	int32 Score = 1;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Test")
	FString Motto = TEXT("abc");

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Test")
	bool bLoud = true;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Test")
	TArray<FString> Chants = {TEXT("hey")};

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Test")
	FQuorvelCatalogTestStats Stats;

	// A vector whose components the engine prints with six decimals.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Test")
	FVector Aim = FVector(1.0000001, 0.25, 0.0);

	int32 Shouts = 0;
};

// A game actor whose Blueprints the game lets Mods patch with event bodies that wait.
UCLASS(Blueprintable)
class AQuorvelCatalogWaitingHost : public AActor
{
	GENERATED_BODY()

public:
	UFUNCTION(BlueprintImplementableEvent, Category = "Test")
	void OnCheer(int32 Volume);

	UFUNCTION(BlueprintImplementableEvent, Category = "Test")
	void OnWave();

	UFUNCTION(BlueprintCallable, Category = "Test")
	void Shout(int32 Volume) { Shouts += Volume; }

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Test")
	int32 Score = 1;

	int32 Shouts = 0;
};

DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FQuorvelCatalogTestWaitDone, int32, Value);

// A wait that the runtime can cancel; the factory keeps the last one started.
UCLASS()
class UQuorvelCatalogTestWait : public UCancellableAsyncAction
{
	GENERATED_BODY()

public:
	UPROPERTY(BlueprintAssignable)
	FQuorvelCatalogTestWaitDone Done;

	UFUNCTION(BlueprintCallable, Category = "Test", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UQuorvelCatalogTestWait* StartWait(UObject* WorldContextObject);

	static inline UQuorvelCatalogTestWait* Last = nullptr;
};

// A wait of a kind that no cancellation adapter knows.
UCLASS()
class UQuorvelCatalogTestPlainWait : public UBlueprintAsyncActionBase
{
	GENERATED_BODY()

public:
	UPROPERTY(BlueprintAssignable)
	FQuorvelCatalogTestWaitDone Done;

	UFUNCTION(BlueprintCallable, Category = "Test", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UQuorvelCatalogTestPlainWait* StartPlainWait(UObject* WorldContextObject);
};

// A latent call other than the engine's delays.
UCLASS()
class UQuorvelCatalogTestLatentLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()

public:
	UFUNCTION(BlueprintCallable, Category = "Test", meta = (Latent, WorldContext = "WorldContextObject", LatentInfo = "LatentInfo"))
	static void WaitForSignal(const UObject* WorldContextObject, FLatentActionInfo LatentInfo);
};

// A graph node that records, when a compile expands it, the catalog run's compile depth; the
// compile then drops it.
UCLASS()
class UQuorvelCatalogDepthProbe : public UK2Node
{
	GENERATED_BODY()

public:
	void ExpandNode(FKismetCompilerContext& CompilerContext, UEdGraph* SourceGraph) override;
	bool IsExpandedByCompiler() const override { return true; }

	static inline int32 SeenDepth = -1;
};
