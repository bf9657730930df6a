// The headless Mod editor with a scripted author who plays the Mod in the editor with the SDK's test
// profile. The author:
//
//   0. makes and saves the Mod's default entry, without which nothing of the Mod plays;
//   1. adds the socket Grip to the SDK's crate mesh and saves it (the Mod now overrides the crate);
//   2. presses Play on the SDK's map /Game/Maps/Startup, which the Contract does not publish: refused;
//   3. presses Play on the published /Game/Maps/Arena with a test profile the SDK does not offer:
//      refused;
//   4. places the crate in the arena and presses Play with the SDK's default profile: the play world
//      holds the runtime copy of the crate, whose Grip socket carries the Mod's runtime name, and the
//      game runs the profile's game instance;
//   5. keeps playing until the Mod's start-up in the play world settles: the Mod runs there;
//   6. ends play: the game settings are as before and the session's names are gone; once no play
//      world is left, the editor holds no Mod mount of the play run (the workspace's content is the
//      editor's own mount, made at start-up).
//
// Every observation prints one "Author: " line; the test that runs the editor judges them. The exit
// code is 0 once every step ran, 1 when one could not be carried out.
#include "AuthorHarness.h"

#include "Editor/QuorvelPIENames.h"
#include "Workspace/QuorvelSDKOffline.h"

#include "QuorvelEntry.h"
#include "QuorvelNames.h"
#include "QuorvelSocketPatch.h"
#include "QuorvelSubsystem.h"

#include "Editor.h"
#include "Engine/Blueprint.h"
#include "Engine/GameInstance.h"
#include "Engine/Level.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "GameMapsSettings.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/CommandLine.h"
#include "Misc/PackageName.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"

namespace
{
	using QuorvelAuthor::Say;
	using QuorvelAuthor::YesNo;

	constexpr const TCHAR* Crate = TEXT("/Game/Props/SM_Crate.SM_Crate");

	FString GameSettings()
	{
		const UGameMapsSettings* Maps = GetDefault<UGameMapsSettings>();
		return Maps->GameInstanceClass.ToString() + TEXT(", ") + Maps->GlobalDefaultGameMode.ToString();
	}

	// What a play session leaves behind: none of it after the end or after a refusal.
	FString SessionState()
	{
		return FString::Printf(TEXT("name map %s, runtime resolver %s"), QuorvelPIENames::GetNameMap() != nullptr ? TEXT("registered") : TEXT("none"),
			UQuorvelNames::RuntimeObjectResolver.IsBound() ? TEXT("bound") : TEXT("unbound"));
	}

	TArray<FString> SocketNames(const UObject* Mesh)
	{
		TArray<FQuorvelSocketDefinition> Sockets;
		QuorvelSockets::Read(Mesh, Sockets);
		TArray<FString> Names;
		for (const FQuorvelSocketDefinition& Socket : Sockets)
		{
			Names.Add(Socket.SocketName.ToString());
		}
		return Names;
	}

	class FPlayAuthor : public QuorvelAuthor::FScript
	{
	public:
		bool Tick(float) override
		{
			switch (Step)
			{
			case 0:
				return SaveEntry();
			case 1:
				return AddSocket();
			case 2:
				return PlayRefused(TEXT("/Game/Maps/Startup"), FString());
			case 3:
				return PlayRefused(TEXT("/Game/Maps/Arena"), TEXT("Gone"));
			case 4:
				return Play();
			case 5:
				return WaitForMod();
			case 6:
				return EndPlay();
			case 7:
				return AfterRelease();
			default:
				return Done(TEXT("done"));
			}
		}

	private:
		// 0. The default entry, as the editor makes it for a new Mod.
		bool SaveEntry()
		{
			FString ModProject;
			FParse::Value(FCommandLine::Get(), TEXT("QuorvelProject="), ModProject);
			UPackage* Package = CreatePackage(*(TEXT("/") + FPaths::GetCleanFilename(FPaths::GetPath(ModProject)) + TEXT("/__QuorvelInternal/BP_ModEntry")));
			UBlueprint* Entry = FKismetEditorUtilities::CreateBlueprint(UQuorvelEntry::StaticClass(), Package, FName(TEXT("BP_ModEntry")), BPTYPE_Normal);
			if (Entry == nullptr)
			{
				return Finish(TEXT("cannot go on: the default entry could not be made"));
			}
			FKismetEditorUtilities::CompileBlueprint(Entry);
			if (!UPackage::SavePackage(Package, Entry, RF_Standalone, *FPackageName::LongPackageNameToFilename(Package->GetName(), FPackageName::GetAssetPackageExtension())))
			{
				return Finish(TEXT("cannot go on: the default entry could not be saved"));
			}
			Say(TEXT("made and saved the Mod's default entry ") + Entry->GetPathName());
			return Next();
		}

		// 1. The Mod's own socket on the SDK's crate.
		bool AddSocket()
		{
			SettingsBefore = GameSettings();
			UStaticMesh* Mesh = LoadObject<UStaticMesh>(nullptr, Crate);
			if (Mesh == nullptr)
			{
				return Finish(TEXT("cannot go on: the SDK's crate did not load"));
			}
			FQuorvelSocketDefinition Grip;
			Grip.OriginalName = Grip.SocketName = TEXT("Grip");
			QuorvelSockets::Add(Mesh, Grip);
			UPackage* Package = Mesh->GetOutermost();
			if (!UPackage::SavePackage(Package, Mesh, RF_Standalone, *FPackageName::LongPackageNameToFilename(Package->GetName(), FPackageName::GetAssetPackageExtension())))
			{
				return Finish(TEXT("cannot go on: the crate with its new socket was not saved"));
			}
			Say(TEXT("added the socket Grip to ") + FString(Crate) + TEXT(" and saved it: its sockets are ") + FString::Join(SocketNames(Mesh), TEXT(", ")));
			return Next();
		}

		// The map the author is not already in is opened (opening the open map again would discard
		// what the author placed).
		bool Open(const TCHAR* Map)
		{
			FString Error;
			const UWorld* World = GEditor->GetEditorWorld();
			if ((World == nullptr || World->GetOutermost()->GetName() != Map) && !GEditor->OpenMap(Map, Error))
			{
				return Finish(FString::Printf(TEXT("cannot go on: %s did not open: %s"), Map, *Error));
			}
			return true;
		}

		bool OpenAndPlay(const TCHAR* Map, const FString& Profile)
		{
			if (!Open(Map))
			{
				return false;
			}
			QuorvelSDKOffline::SetSelectedTestProfile(Profile);
			QuorvelAuthor::PressPlay();
			return true;
		}

		// 2. and 3. The preflight refuses; the editor log names the reason.
		bool PlayRefused(const TCHAR* Map, const FString& Profile)
		{
			if (!OpenAndPlay(Map, Profile))
			{
				return false;
			}
			Say(FString::Printf(TEXT("pressed Play on %s with the test profile \"%s\": %s; game settings unchanged: %s; %s"), Map, *Profile,
				GEditor->PlayWorld != nullptr ? TEXT("playing") : TEXT("refused"), YesNo(GameSettings() == SettingsBefore), *SessionState()));
			if (GEditor->PlayWorld != nullptr)
			{
				GEditor->EndPlayMap();
				return Finish(TEXT("cannot go on: a refused map played"));
			}
			return Next();
		}

		// 4. The crate placed in the arena plays as the Mod's runtime copy.
		bool Play()
		{
			if (!Open(TEXT("/Game/Maps/Arena")))
			{
				return false;
			}
			UStaticMesh* Mesh = LoadObject<UStaticMesh>(nullptr, Crate);
			AStaticMeshActor* Placed = GEditor->GetEditorWorld()->SpawnActor<AStaticMeshActor>(AStaticMeshActor::StaticClass(), FTransform());
			if (Mesh == nullptr || Placed == nullptr)
			{
				return Finish(TEXT("cannot go on: the crate could not be placed in the arena"));
			}
			Placed->GetStaticMeshComponent()->SetStaticMesh(Mesh);
			if (!OpenAndPlay(TEXT("/Game/Maps/Arena"), FString()) || GEditor->PlayWorld == nullptr)
			{
				return Finish(TEXT("cannot go on: Play on the arena with the default profile did not start"));
			}
			UWorld* World = GEditor->PlayWorld;
			const UStaticMesh* Played = nullptr;
			for (AActor* Actor : World->GetCurrentLevel()->Actors)
			{
				if (const AStaticMeshActor* Copy = Cast<AStaticMeshActor>(Actor); Copy != nullptr && Copy->GetStaticMeshComponent()->GetStaticMesh() != nullptr)
				{
					Played = Copy->GetStaticMeshComponent()->GetStaticMesh();
				}
			}
			const UGameInstance* Instance = World->GetGameInstance();
			Say(TEXT("pressed Play on /Game/Maps/Arena with the default test profile: playing with ") + (Instance ? Instance->GetClass()->GetPathName() : FString(TEXT("no game instance"))));
			if (Played == nullptr)
			{
				return Finish(TEXT("cannot go on: the play world holds no crate"));
			}
			Say(FString::Printf(TEXT("  the played crate is the runtime copy: %s (%s); its sockets are %s"), YesNo(Played != Mesh), *Played->GetOutermost()->GetName(),
				*FString::Join(SocketNames(Played), TEXT(", "))));
			Say(TEXT("  the author's crate keeps its sockets: ") + FString::Join(SocketNames(Mesh), TEXT(", ")));
			return Next();
		}

		// 5. The Mod's start-up in the play world takes a few frames; a frame budget, not a clock.
		bool WaitForMod()
		{
			if (GEditor->PlayWorld == nullptr || GEditor->PlayWorld->GetGameInstance() == nullptr)
			{
				return Finish(TEXT("cannot go on: play ended before the Mod started"));
			}
			const UQuorvelSubsystem* Mods = GEditor->PlayWorld->GetGameInstance()->GetSubsystem<UQuorvelSubsystem>();
			if (Mods == nullptr)
			{
				return Finish(TEXT("cannot go on: the play world has no Mod subsystem"));
			}
			const EQuorvelReadiness Readiness = Mods->GetStartupProgress().State;
			if (Readiness != EQuorvelReadiness::Ready && Readiness != EQuorvelReadiness::Failed && Readiness != EQuorvelReadiness::Cancelled)
			{
				return ++WaitTicks < 600 ? true : Finish(TEXT("cannot go on: the Mod's start-up in the play world never settled"));
			}
			TArray<FString> States;
			for (const FQuorvelInfo& Info : Mods->GetInstalledMods())
			{
				FString State = StaticEnum<EQuorvelState>()->GetNameStringByValue(static_cast<int64>(Info.State));
				States.Add(Info.Id + TEXT(" ") + State + (Info.Error.IsEmpty() ? FString() : TEXT(" (") + Info.Error + TEXT(")")));
			}
			Say(TEXT("  the Mod's start-up in the play world: ") + StaticEnum<EQuorvelReadiness>()->GetNameStringByValue(static_cast<int64>(Readiness))
				+ TEXT("; ") + FString::Join(States, TEXT(", ")));
			return Next();
		}

		// 6. The end of play puts everything back.
		bool EndPlay()
		{
			GEditor->EndPlayMap();
			Say(FString::Printf(TEXT("ended play: game settings as before: %s; %s"), YesNo(GameSettings() == SettingsBefore), *SessionState()));
			return Next();
		}

		// 7. The release runs on the core tick after the last play world is gone.
		bool AfterRelease()
		{
			TMap<FString, TArray<FString>> Mounts;
			UQuorvelSubsystem::GetEditorMounts(Mounts);
			TArray<FString> Namespaces;
			Mounts.GetKeys(Namespaces);
			Say(TEXT("  editor Mod mounts of the play run: ") + (Namespaces.IsEmpty() ? FString(TEXT("none")) : FString::Join(Namespaces, TEXT(", "))));
			return Next();
		}

		FString SettingsBefore;
	};
}

int main(int ArgC, char** ArgV)
{
	FPlayAuthor Author;
	return QuorvelAuthor::RunEditor(ArgC, ArgV, TEXT("PlayAuthor"), Author, QuorvelAuthor::ECommandlets::WithoutAuthor);
}
