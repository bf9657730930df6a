/*
 * Runs the life of a game instance, from its world context to its shutdown. One of the two
 * Initialize methods must come first: it creates the context and starts the subsystems.
 * StartGameInstance then enters a map through the engine's Browse, and Shutdown takes everything
 * down again.
 */
#include "Engine/GameInstance.h"
#include "Engine/Engine.h"
#include "Engine/World.h"
#include "GameFramework/PlayerController.h"
#include "Misc/CommandLine.h"
#include "Misc/Parse.h"

DEFINE_LOG_CATEGORY_STATIC(LogGameInstance, Log, All);

void UGameInstance::InitializeStandalone()
{
	checkf(GEngine, TEXT("InitializeStandalone may only be called while an engine exists"));
	FWorldContext& Context = GEngine->CreateNewWorldContext(EWorldType::Game);
	Context.OwningGameInstance = this;
	// Points at a context created by the engine; Shutdown has the engine destroy it and then
	// clears the pointer.
	WorldContext = &Context;
	Init();
}

void UGameInstance::InitializeForPlayInEditor(int32 PIEInstanceIndex)
{
	checkf(GEngine, TEXT("InitializeForPlayInEditor may only be called while an engine exists"));
	FWorldContext& Context = GEngine->CreateNewWorldContext(EWorldType::PIE);
	Context.OwningGameInstance = this;
	Context.PIEInstance = PIEInstanceIndex;
	Context.PIEPrefix = UWorld::BuildPIEPackagePrefix(PIEInstanceIndex);
	WorldContext = &Context;
	// Called last, so that subsystems starting up find the context already filled in.
	Init();
}

void UGameInstance::Init()
{
	SubsystemCollection.Initialize(this);
}

void UGameInstance::Shutdown()
{
	bShuttingDown = true;
	if (WorldContext)
	{
		if (UWorld* World = WorldContext->World())
		{
			// The world goes before the subsystems, so that actors ending play can still reach
			// them.
			World->CleanupWorld(WorldContext->WorldType == EWorldType::PIE ? EEndPlayReason::EndPlayInEditor : EEndPlayReason::Quit);
			World->DestroyWorld(false);
			WorldContext->SetCurrentWorld(nullptr);
		}
	}
	SubsystemCollection.Deinitialize();
	ReferencedObjects.Empty();
	if (WorldContext && GEngine)
	{
		GEngine->DestroyWorldContext(*WorldContext);
	}
	WorldContext = nullptr;
}

void UGameInstance::StartGameInstance()
{
	UEngine* Engine = GetEngine();
	if (!Engine || !WorldContext)
	{
		UE_LOG(LogGameInstance, Error, TEXT("StartGameInstance needs an engine and a world context"));
		return;
	}
	const FURL DefaultURL;
	FString Error;
	const TCHAR* CommandLine = FCommandLine::Get();
	FString Token;
	// The first word of the command line is taken as a map URL unless it is a switch: "Arena -log"
	// enters Arena, "-log" goes straight to the default map.
	if (CommandLine && FParse::Token(CommandLine, Token) && !Token.IsEmpty() && Token[0] != TEXT('-'))
	{
		const FURL URL(&DefaultURL, *Token, TRAVEL_Partial);
		// Whatever is not a failure counts as entered. After a failure the error is logged and the
		// default map below is tried.
		if (URL.Valid && Engine->Browse(*WorldContext, URL, Error) != EBrowseReturnVal::Failure)
		{
			OnStart();
			return;
		}
		UE_LOG(LogGameInstance, Error, TEXT("Failed to enter %s: %s"), *Token, *Error);
	}
	const FURL DefaultMapURL(&DefaultURL, *FURL::DefaultMap(), TRAVEL_Partial);
	if (Engine->Browse(*WorldContext, DefaultMapURL, Error) == EBrowseReturnVal::Failure)
	{
		UE_LOG(LogGameInstance, Error, TEXT("Failed to enter %s: %s"), *DefaultMapURL.Map, *Error);
		return;
	}
	OnStart();
}

UWorld* UGameInstance::GetWorld() const
{
	return WorldContext ? WorldContext->World() : nullptr;
}

UEngine* UGameInstance::GetEngine() const
{
	return GEngine;
}

APlayerController* UGameInstance::GetFirstLocalPlayerController(const UWorld* World) const
{
	// Null stands for this instance's own world.
	const UWorld* Target = World ? World : GetWorld();
	if (!Target)
	{
		return nullptr;
	}
	for (FConstPlayerControllerIterator It = Target->GetPlayerControllerIterator(); It; ++It)
	{
		APlayerController* Controller = It->Get();
		if (Controller && Controller->IsLocalController())
		{
			return Controller;
		}
	}
	return nullptr;
}
