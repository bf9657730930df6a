#include "EngineUtils.h"
#include "DelayAction.h"
#include "Engine/Engine.h"
#include "Kismet/KismetSystemLibrary.h"

FActorIterator::FActorIterator(const UWorld* InWorld, UClass* InClass)
{
	if (InWorld)
	{
		for (ULevel* Level : InWorld->GetLevels())
		{
			if (!Level)
			{
				continue;
			}
			for (AActor* Actor : Level->Actors)
			{
				if (Actor && Actor->IsA(InClass))
				{
					Actors.Add(Actor);
				}
			}
		}
	}
	SkipInvalid();
}

void FActorIterator::SkipInvalid()
{
	while (Index < Actors.Num() && (!IsValid(Actors[Index]) || Actors[Index]->IsActorBeingDestroyed()))
	{
		++Index;
	}
}

void UKismetSystemLibrary::Delay(const UObject* WorldContextObject, float Duration, FLatentActionInfo LatentInfo)
{
	UWorld* World = GEngine ? GEngine->GetWorldFromContextObject(WorldContextObject, EGetWorldErrorMode::LogAndReturnNull) : nullptr;
	if (!World)
	{
		return;
	}
	FLatentActionManager& Manager = World->GetLatentActionManager();
	if (!Manager.FindExistingAction<FDelayAction>(LatentInfo.CallbackTarget, LatentInfo.UUID))
	{
		Manager.AddNewAction(LatentInfo.CallbackTarget, LatentInfo.UUID, new FDelayAction(Duration, LatentInfo));
	}
}

bool UKismetSystemLibrary::IsValid(const UObject* Object)
{
	return ::IsValid(Object);
}
