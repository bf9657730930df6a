#pragma once

#include "CoreMinimal.h"
#include "Blueprint/WidgetTree.h"
#include "Components/ActorComponent.h"
#include "GameFramework/Actor.h"
#include "UObject/Object.h"
#include "QuorvelOfflinePlayTestTypes.generated.h"

// The SDK's published gameplay types of the offline play scenarios, one of each kind that a play
// world instantiates its own way: an actor, a widget, a component and a plain object.
UCLASS(Blueprintable)
class AQuorvelOfflineCrate : public AActor
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Test")
	int32 Charges = 1;
};

UCLASS(Blueprintable)
class UQuorvelOfflineHud : public UUserWidget
{
	GENERATED_BODY()
};

UCLASS(Blueprintable)
class UQuorvelOfflineGlow : public UActorComponent
{
	GENERATED_BODY()
};

UCLASS(Blueprintable)
class UQuorvelOfflineRecipe : public UObject
{
	GENERATED_BODY()
};
