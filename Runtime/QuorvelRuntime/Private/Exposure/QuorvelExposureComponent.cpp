/*
 * Exposes the owning actor while it is in play: BeginPlay registers it and keeps the handle, and
 * EndPlay gives the handle back.
 */
#include "QuorvelExposureComponent.h"

#include "QuorvelLog.h"
#include "QuorvelSubsystem.h"

#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"

void UQuorvelExposureComponent::BeginPlay()
{
	Super::BeginPlay();
	UWorld* World = GetWorld();
	UGameInstance* GameInstance = World ? World->GetGameInstance() : nullptr;
	AActor* Owner = GetOwner();
	if (!bExposeOwner || GameInstance == nullptr || Owner == nullptr)
	{
		return;
	}
	UQuorvelSubsystem* Subsystem = GameInstance->GetSubsystem<UQuorvelSubsystem>();
	ExposureSubsystem = Subsystem;
	if (Subsystem == nullptr)
	{
		return;
	}
	// The contract is searched for exactly this path, so without a PublicClassPath the owner's own
	// class must be listed; a listed parent class does not match.
	const FString ClassPath = PublicClassPath.IsNull() ? Owner->GetClass()->GetPathName() : PublicClassPath.ToString();
	Handle = Subsystem->RegisterExposedObject(Owner, ClassPath, Channel);
	if (!Handle.IsValid())
	{
		UE_LOG(LogQuorvel, Warning, TEXT("Instance exposure denied for %s; compile and enable the public class policy"), *Owner->GetName());
	}
}

void UQuorvelExposureComponent::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	// Uses the subsystem stored by BeginPlay, so the handle returns to the one that issued it.
	if (UQuorvelSubsystem* Subsystem = ExposureSubsystem.Get())
	{
		Subsystem->UnregisterExposedObject(Handle);
	}
	ExposureSubsystem.Reset();
	Handle = FQuorvelObjectHandle();
	Super::EndPlay(EndPlayReason);
}
