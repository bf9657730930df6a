#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "QuorvelActor.generated.h"

// An intentionally small public Actor base; projects should add their own API plugin.
UCLASS(Blueprintable, BlueprintType)
class QUORVELRUNTIME_API AQuorvelActor : public AActor
{
	GENERATED_BODY()

public:
	AQuorvelActor();

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	FString DisplayName = TEXT("Quorvel Actor");

	void BeginPlay() override;

	UFUNCTION(BlueprintNativeEvent, Category = "Quorvel")
	void OnQuorvelBegin();
};
