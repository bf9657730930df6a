#pragma once

#include "CoreMinimal.h"
#include "Engine/DataTable.h"
#include "GameFramework/Actor.h"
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

// A row of a host item table: authored text, a number, a nested struct, a name and an asset.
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
};

// A game class whose Blueprints the game lets Mods patch: an event, a callable function and two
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

	int32 Shouts = 0;
};
