#pragma once

#include "CoreMinimal.h"
#include "Components/ActorComponent.h"
#include "QuorvelTypes.h"
#include "UObject/SoftObjectPath.h"
#include "UObject/WeakObjectPtr.h"
#include "QuorvelExposureComponent.generated.h"

class UQuorvelSubsystem;

// Per-instance export switch. Class export is managed separately in the Quorvel Workbench.
// Exposes its owning actor to Mods when play begins, under PublicClassPath (the owner's own class
// when unset) and Channel, and withdraws it when play ends.
UCLASS(BlueprintType, meta = (ClassGroup = "Quorvel", BlueprintSpawnableComponent))
class QUORVELRUNTIME_API UQuorvelExposureComponent : public UActorComponent
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel|Instance")
	bool bExposeOwner = true;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel|Instance")
	FSoftClassPath PublicClassPath;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel|Instance")
	FName Channel;

	// The handle received when play began; invalid when the owner is not exposed.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel|Instance")
	FQuorvelObjectHandle Handle;

	void BeginPlay() override;
	void EndPlay(const EEndPlayReason::Type EndPlayReason) override;

private:
	TWeakObjectPtr<UQuorvelSubsystem> ExposureSubsystem;
};
