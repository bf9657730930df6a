#include "QuorvelResolveTypeAsync.h"

#include "QuorvelSubsystem.h"

#include "Misc/CoreMisc.h"
#include "Templates/Casts.h"
#include "Engine/AssetManager.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

UQuorvelResolveTypeAsync* UQuorvelResolveTypeAsync::ResolveTypeAsync(UObject* WorldContextObject, const FSoftClassPath& ClassPath)
{
	UQuorvelResolveTypeAsync* Action = NewObject<UQuorvelResolveTypeAsync>(GetTransientPackage());
	Action->ClassPath = ClassPath;
	UWorld* World = GEngine ? GEngine->GetWorldFromContextObject(WorldContextObject, EGetWorldErrorMode::ReturnNull) : nullptr;
	if (UGameInstance* GameInstance = World ? World->GetGameInstance() : nullptr)
	{
		Action->Host = GameInstance->GetSubsystem<UQuorvelSubsystem>();
		Action->RegisterWithGameInstance(GameInstance);
	}
	return Action;
}

void UQuorvelResolveTypeAsync::Activate()
{
	if (bCancelled || bActivated)
	{
		return;
	}
	bActivated = true;
	UQuorvelSubsystem* Subsystem = Cast<UQuorvelSubsystem>(Host);
	if (Subsystem == nullptr || Subsystem->FindType(ClassPath.ToString()) == nullptr)
	{
		Report(nullptr, QuorvelResolveTypeTexts::NoHostOrUnregistered);
		return;
	}
	LoadHandle = UAssetManager::GetStreamableManager().RequestAsyncLoad(ClassPath, FStreamableDelegate::CreateUObject(this, &UQuorvelResolveTypeAsync::Finish),
		FStreamableManager::DefaultAsyncLoadPriority, false, false, TEXT("SingleDelegate"));
	if (!LoadHandle)
	{
		Report(nullptr, QuorvelResolveTypeTexts::LoadRejected);
	}
}

void UQuorvelResolveTypeAsync::Finish()
{
	if (bCancelled)
	{
		return;
	}
	FString Error;
	UClass* Class = nullptr;
	if (UQuorvelSubsystem* Subsystem = Cast<UQuorvelSubsystem>(Host); Subsystem && IsValid(Subsystem))
	{
		Class = Subsystem->ResolveRegisteredType(ClassPath, Error);
	}
	else
	{
		Error = QuorvelResolveTypeTexts::HostGone;
	}
	LoadHandle.Reset();
	Report(Class, Error);
}

void UQuorvelResolveTypeAsync::Report(UClass* Class, const FString& Error)
{
	Completed.Broadcast(Class, Error);
	SetReadyToDestroy();
}

void UQuorvelResolveTypeAsync::CancelModOperation_Implementation()
{
	if (bCancelled)
	{
		return;
	}
	bCancelled = true;
	Completed.Clear();
	if (LoadHandle)
	{
		LoadHandle->CancelHandle();
		LoadHandle.Reset();
	}
	Host = nullptr;
	SetReadyToDestroy();
}
