#include "QuorvelGameModeBase.h"

#include "QuorvelSessionControllerComponent.h"
#include "QuorvelSessionSubsystem.h"
#include "QuorvelSubsystem.h"

#include "Engine/GameInstance.h"
#include "Engine/NetConnection.h"
#include "Engine/World.h"
#include "UObject/UObjectGlobals.h"
#include "GameFramework/PlayerController.h"

namespace
{
	UQuorvelSubsystem* ModSubsystemOf(const AActor& Actor)
	{
		const UWorld* World = Actor.GetWorld();
		const UGameInstance* GameInstance = World ? World->GetGameInstance() : nullptr;
		return GameInstance ? GameInstance->GetSubsystem<UQuorvelSubsystem>() : nullptr;
	}

	UQuorvelSessionSubsystem* SessionsOf(const AActor& Actor)
	{
		const UWorld* World = Actor.GetWorld();
		const UGameInstance* GameInstance = World ? World->GetGameInstance() : nullptr;
		return GameInstance ? GameInstance->GetSubsystem<UQuorvelSessionSubsystem>() : nullptr;
	}
}

void AQuorvelGameModeBase::RemoveReadyBinding()
{
	if (UQuorvelSubsystem* Mods = ModSubsystemOf(*this); Mods && ReadyHandle.IsValid())
	{
		Mods->OnReadyNative.Remove(ReadyHandle);
	}
	ReadyHandle.Reset();
}

void AQuorvelGameModeBase::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	RemoveReadyBinding();
	Super::EndPlay(EndPlayReason);
}

void AQuorvelGameModeBase::StartPlay()
{
	UWorld* World = GetWorld();
	if (World == nullptr || StartedWorld.Get() == World)
	{
		return;
	}
	if (UQuorvelSubsystem* Mods = ModSubsystemOf(*this))
	{
		if (!Mods->IsReady() && !Mods->IsStartupLoadingWorld(World))
		{
			if (!ReadyHandle.IsValid())
			{
				ReadyHandle = Mods->OnReadyNative.AddUObject(this, &AQuorvelGameModeBase::ModsReadyForStartPlay);
			}
			return;
		}
		RemoveReadyBinding();
		if (Mods->IsReady())
		{
			Mods->ActivateForWorld();
			// Mod code may end this game mode while it starts.
			if (IsActorBeingDestroyed())
			{
				return;
			}
			// Mod sync serves the ready Mods of the game instance's current world, never a world
			// that only shows the start-up or is not the one the game plays.
			const UGameInstance* GameInstance = World->GetGameInstance();
			UQuorvelSessionSubsystem* Sessions = SessionsOf(*this);
			if (GameInstance != nullptr && GameInstance->GetWorld() == World && Sessions != nullptr)
			{
				Sessions->EnsureServerForWorld(World);
			}
		}
	}
	StartedWorld = World;
	Super::StartPlay();
}

void AQuorvelGameModeBase::ModsReadyForStartPlay()
{
	StartPlay();
}

void AQuorvelGameModeBase::PreLogin(const FString& Options, const FString& Address, const FUniqueNetIdRepl& UniqueId, FString& ErrorMessage)
{
	// Joining players are admitted by Mod session sync only; a game instance without it runs
	// neither the check nor the base's PreLogin.
	const UQuorvelSessionSubsystem* Sessions = SessionsOf(*this);
	if (Sessions != nullptr && Sessions->ValidatePeerOptions(Options, ErrorMessage))
	{
		Super::PreLogin(Options, Address, UniqueId, ErrorMessage);
	}
}

APlayerController* AQuorvelGameModeBase::Login(UPlayer* NewPlayer, ENetRole InRemoteRole, const FString& Portal, const FString& Options,
	const FUniqueNetIdRepl& UniqueId, FString& ErrorMessage)
{
	const bool bLocal = NewPlayer == nullptr || !NewPlayer->IsA<UNetConnection>();
	if (bLocal)
	{
		return Super::Login(NewPlayer, InRemoteRole, Portal, Options, UniqueId, ErrorMessage);
	}
	// A remote player needs Mod session sync's admission, checked again at login.
	const UQuorvelSessionSubsystem* Sessions = SessionsOf(*this);
	if (Sessions == nullptr || !Sessions->ValidatePeerOptions(Options, ErrorMessage))
	{
		return nullptr;
	}
	return Super::Login(NewPlayer, InRemoteRole, Portal, Options, UniqueId, ErrorMessage);
}

void AQuorvelGameModeBase::PostLogin(APlayerController* NewPlayer)
{
	if (NewPlayer && NewPlayer->FindComponentByClass<UQuorvelSessionControllerComponent>() == nullptr)
	{
		UQuorvelSessionControllerComponent* Component = NewObject<UQuorvelSessionControllerComponent>(NewPlayer);
		NewPlayer->AddInstanceComponent(Component);
		Component->RegisterComponent();
	}
	Super::PostLogin(NewPlayer);
}
