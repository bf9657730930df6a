/*
 * Keeps the actor lists of levels, carries out client travel, and runs the login and start of a
 * game mode. Each actor added to a level records its slot there, so removal can avoid a search.
 * The login steps pass through static events that other code can listen to. StartPlay leads to the
 * world's BeginPlayOfActors, by way of the world settings when there are some.
 */
#include "Engine/Engine.h"
#include "Engine/Level.h"
#include "Engine/LevelScriptActor.h"
#include "Engine/World.h"
#include "GameFramework/Controller.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/WorldSettings.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

DEFINE_LOG_CATEGORY_STATIC(LogGameMode, Log, All);

FGameModeEvents::FGameModePreLoginEvent FGameModeEvents::GameModePreLoginEvent;
FGameModeEvents::FGameModePostLoginEvent FGameModeEvents::GameModePostLoginEvent;
FGameModeEvents::FGameModeLogoutEvent FGameModeEvents::GameModeLogoutEvent;
FGameModeEvents::FGameModeInitializedEvent FGameModeEvents::GameModeInitializedEvent;

AWorldSettings* ULevel::GetWorldSettings(bool bChecked) const
{
	// Stops on missing settings for checked calls; an unchecked caller must be ready for null.
	checkf(!bChecked || WorldSettings, TEXT("GetWorldSettings may only be called checked on a level that has world settings"));
	return WorldSettings;
}

bool ULevel::IsPersistentLevel() const
{
	return OwningWorld && OwningWorld->PersistentLevel == this;
}

void ULevel::AddActor(AActor* Actor)
{
	// Sets up the rule the level relies on: Actors[LevelActorIndex] is the actor itself.
	Actor->LevelActorIndex = Actors.Add(Actor);
}

bool ULevel::RemoveActor(AActor* Actor)
{
	int32 Index = Actor ? Actor->LevelActorIndex : INDEX_NONE;
	// The recorded slot counts only if it really holds this actor; otherwise the list is searched.
	if (!Actors.IsValidIndex(Index) || Actors[Index] != Actor)
	{
		// A list read from a saved map has no slots recorded yet.
		Index = Actor ? Actors.Find(Actor) : INDEX_NONE;
		if (Index == INDEX_NONE)
		{
			return false;
		}
	}
	// The slot is nulled, not removed, so the indices recorded by the other actors stay right.
	// Code that walks Actors must therefore skip nulls.
	Actors[Index] = nullptr;
	Actor->LevelActorIndex = INDEX_NONE;
	++NumActorGaps;
	// Compacts when there are more than 64 gaps and they fill over half the list. With 200 slots,
	// 100 gaps are left alone (200 is not above 200) and 101 trigger it.
	if (NumActorGaps > 64 && NumActorGaps * 2 > Actors.Num())
	{
		CompactActors();
	}
	return true;
}

void ULevel::ClearActors()
{
	for (AActor* Actor : Actors)
	{
		if (Actor)
		{
			// Cleared so that no actor keeps an index into a list that has been emptied.
			Actor->LevelActorIndex = INDEX_NONE;
		}
	}
	Actors.Empty();
	NumActorGaps = 0;
}

void ULevel::CompactActors()
{
	int32 Kept = 0;
	for (AActor* Actor : Actors)
	{
		if (Actor)
		{
			Actor->LevelActorIndex = Kept;
			// Writing in place is possible because Kept cannot pass the slot being read. [A, null,
			// B] becomes [A, B, B], is cut to 2 entries, and B now records slot 1. The array may
			// be resized only after the loop.
			Actors[Kept++] = Actor;
		}
	}
	Actors.SetNum(Kept);
	NumActorGaps = 0;
}

void AWorldSettings::NotifyBeginPlay()
{
	if (UWorld* World = GetWorld())
	{
		World->BeginPlayOfActors();
	}
}

bool AController::IsLocalPlayerController() const
{
	return IsA(APlayerController::StaticClass()) && IsLocalController();
}

void APlayerController::ClientTravel(const FString& URL, ETravelType TravelType, bool bSeamless, FGuid MapPackageGuid)
{
	(void)MapPackageGuid;
	UWorld* World = GetWorld();
	FEngineTravelRecord Record;
	Record.Kind = FEngineTravelRecord::EKind::ClientTravel;
	Record.URL = URL;
	Record.TravelType = TravelType;
	Record.bSeamless = bSeamless;
	if (GEngine)
	{
		if (const FWorldContext* Context = GEngine->GetWorldContextFromWorld(World))
		{
			Record.ContextHandle = Context->ContextHandle;
		}
		// A call on a controller that is not local is still recorded, with an error, but sets no
		// travel.
		if (!IsLocalController())
		{
			Record.Error = TEXT("ClientTravel may only be carried out by a local controller");
		}
		GEngine->RecordTravel(Record);
		if (IsLocalController())
		{
			GEngine->SetClientTravel(World, *URL, TravelType);
		}
	}
}

void APlayerController::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	if (UWorld* World = GetWorld())
	{
		World->RemoveController(this);
	}
	Super::EndPlay(EndPlayReason);
}

AGameModeBase::AGameModeBase()
{
	PlayerControllerClass = APlayerController::StaticClass();
}

void AGameModeBase::InitGame(const FString& MapName, const FString& Options, FString& ErrorMessage)
{
	(void)ErrorMessage;
	FGameModeEvents::GameModeInitializedEvent.Broadcast(this, MapName, Options);
}

void AGameModeBase::PreLogin(const FString& Options, const FString& Address, const FUniqueNetIdRepl& UniqueId, FString& ErrorMessage)
{
	(void)Options;
	(void)Address;
	// Listeners receive ErrorMessage itself and can refuse the player by filling it in.
	FGameModeEvents::GameModePreLoginEvent.Broadcast(this, UniqueId, ErrorMessage);
}

APlayerController* AGameModeBase::Login(UPlayer* NewPlayer, ENetRole InRemoteRole, const FString& Portal, const FString& Options,
	const FUniqueNetIdRepl& UniqueId, FString& ErrorMessage)
{
	(void)NewPlayer;
	(void)Portal;
	(void)UniqueId;
	APlayerController* Controller = SpawnPlayerController(InRemoteRole, Options);
	if (!Controller)
	{
		ErrorMessage = TEXT("Failed to spawn player controller");
	}
	return Controller;
}

void AGameModeBase::PostLogin(APlayerController* NewPlayer)
{
	FGameModeEvents::GameModePostLoginEvent.Broadcast(this, NewPlayer);
}

void AGameModeBase::Logout(AController* Exiting)
{
	FGameModeEvents::GameModeLogoutEvent.Broadcast(this, Exiting);
}

APlayerController* AGameModeBase::SpawnPlayerController(ENetRole InRemoteRole, const FString& Options)
{
	(void)InRemoteRole;
	(void)Options;
	UWorld* World = GetWorld();
	// An unset class falls back to the plain player controller.
	UClass* Class = PlayerControllerClass.Get() ? PlayerControllerClass.Get() : APlayerController::StaticClass();
	return World ? World->SpawnActor<APlayerController>(Class) : nullptr;
}

void AGameModeBase::StartPlay()
{
	// Set before actors begin play, so code run from there already sees the match as started. It
	// is set even when there is no world.
	bMatchStarted = true;
	UWorld* World = GetWorld();
	if (!World)
	{
		return;
	}
	if (AWorldSettings* Settings = World->GetWorldSettings())
	{
		Settings->NotifyBeginPlay();
	}
	else
	{
		World->BeginPlayOfActors();
	}
}

ULevelScriptBlueprint* ULevel::GetLevelScriptBlueprint(bool bDontCreate)
{
	if (LevelScriptBlueprint == nullptr && !bDontCreate)
	{
		// Named after the last part of the package path: "/Game/Maps/Arena" gives "Arena".
		const FString MapName = FPackageName::GetShortName(GetOutermost()->GetName());
		LevelScriptBlueprint = NewObject<ULevelScriptBlueprint>(this, FName(*MapName), RF_Transactional);
		LevelScriptBlueprint->BlueprintType = BPTYPE_LevelScript;
	}
	return LevelScriptBlueprint;
}

namespace
{
	// The mount root ("/Game/") + Folder + "/" + the rest of the package path.
	FString ExternalFolder(const FString& LevelPackageName, const FString& ShortName, const TCHAR* Folder)
	{
		int32 Slash = INDEX_NONE;
		// A path without a second slash, such as "/Game", has no mount root to split off and gives
		// an empty string.
		if (LevelPackageName.Len() < 2 || !LevelPackageName.Mid(1).FindChar(TCHAR('/'), Slash))
		{
			return FString();
		}
		// Slash was found in the text after the first character, hence the 2. For
		// "/Game/Maps/Arena" it is 4, so Root is "/Game/" and Rest is "Maps/Arena"; the actors
		// folder becomes "/Game/__ExternalActors__/Maps/Arena".
		const FString Root = LevelPackageName.Left(Slash + 2);
		FString Rest = LevelPackageName.Mid(Slash + 2);
		if (!ShortName.IsEmpty())
		{
			int32 Last = INDEX_NONE;
			// A short name replaces the last part alone: with "Cave", "Maps/Arena" turns into
			// "Maps/Cave".
			Rest = Rest.FindLastChar(TCHAR('/'), Last) ? Rest.Left(Last + 1) + ShortName : ShortName;
		}
		return Root + Folder + TEXT("/") + Rest;
	}
}

FString ULevel::GetExternalActorsPath(const FString& InLevelPackageName, const FString& InPackageShortName)
{
	return ExternalFolder(InLevelPackageName, InPackageShortName, TEXT("__ExternalActors__"));
}

TArray<FString> ULevel::GetExternalObjectsPaths(const FString& InLevelPackageName, const FString& InPackageShortName)
{
	TArray<FString> Paths;
	const FString Objects = ExternalFolder(InLevelPackageName, InPackageShortName, TEXT("__ExternalObjects__"));
	// A level name that cannot be split gives an empty list, not a list with an empty path.
	if (!Objects.IsEmpty())
	{
		Paths.Add(Objects);
	}
	return Paths;
}
