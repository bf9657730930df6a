#pragma once

#include "CoreMinimal.h"
#include "Components/StaticMeshComponent.h"
#include "GameFramework/Actor.h"
#include "StaticMeshActor.generated.h"

// An actor placed to show one static mesh; its root is "StaticMeshComponent0".
UCLASS()
class ENGINE_API AStaticMeshActor : public AActor
{
	GENERATED_BODY()

public:
	AStaticMeshActor();

	UStaticMeshComponent* GetStaticMeshComponent() const { return StaticMeshComponent; }

private:
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "StaticMeshActor")
	UStaticMeshComponent* StaticMeshComponent = nullptr;
};
