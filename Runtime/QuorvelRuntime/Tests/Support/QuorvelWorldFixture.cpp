/*
 * Builds the engine surroundings that Mod tests run in and takes them down again. The constructor
 * redirects the project folders, clears the settings and only then creates the engine, so game
 * instances made later start from that state. NewGameInstance and NewWorld record what they make
 * for the destructor to clean up, while the static helpers write Mod records, types and a Contract
 * straight into a subsystem's state through FQuorvelSubsystemTestAccess.
 */
#include "QuorvelWorldFixture.h"

#include "QuorvelContract.h"
#include "QuorvelSettings.h"
#include "QuorvelSubsystemTestAccess.h"

#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "Misc/CommandLine.h"
#include "Misc/Paths.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

struct FQuorvelWorldFixture::FSavedSettings
{
	FSoftObjectPath ContractAsset;
	FSoftObjectPath StartupLoadingMap;
	FSoftObjectPath SafeMenuMap;
	bool bDiscoverOnStartup = false;
};

FQuorvelWorldFixture::FQuorvelWorldFixture()
{
	FPaths::SetProjectDir(Temp.Path() + TEXT("/Game/"));
	FPaths::SetProjectSavedDir(Temp.Path() + TEXT("/Game/Saved/"));
	UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
	// The initialiser follows the field order of FSavedSettings; keep both in step with the
	// restore in the destructor.
	Saved = new FSavedSettings{Settings->ContractAsset, Settings->StartupLoadingMap, Settings->SafeMenuMap, Settings->bDiscoverOnStartup};
	Settings->ContractAsset.Reset();
	Settings->StartupLoadingMap.Reset();
	Settings->SafeMenuMap.Reset();
	Settings->bDiscoverOnStartup = false;
	FCommandLine::Set(TEXT(""));
	UEngine::CreateGlobalEngine();
}

FQuorvelWorldFixture::~FQuorvelWorldFixture()
{
	// Instances shut down newest first, while the engine and their worlds still exist. Dropping
	// them from the root set lets the collection below reclaim them.
	for (int32 Index = GameInstances.Num() - 1; Index >= 0; --Index)
	{
		GameInstances[Index]->Shutdown();
		GameInstances[Index]->RemoveFromRoot();
		GameInstances[Index]->MarkAsGarbage();
	}
	for (const TWeakObjectPtr<UWorld>& World : Worlds)
	{
		// A test may have destroyed a world itself, so the weak pointer is resolved first and a
		// dead world is skipped.
		if (UWorld* Live = World.Get())
		{
			Live->DestroyWorld(false);
		}
	}
	FWorldDelegates::WorldBeginPlayGate.Unbind();
	UEngine::DestroyGlobalEngine();
	CollectGarbage();
	FCommandLine::Set(TEXT(""));
	UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
	Settings->ContractAsset = Saved->ContractAsset;
	Settings->StartupLoadingMap = Saved->StartupLoadingMap;
	Settings->SafeMenuMap = Saved->SafeMenuMap;
	Settings->bDiscoverOnStartup = Saved->bDiscoverOnStartup;
	delete Saved;
}

UGameInstance* FQuorvelWorldFixture::NewGameInstance(UClass* Class)
{
	UGameInstance* GameInstance = NewObject<UGameInstance>(GetTransientPackage(), Class ? Class : UGameInstance::StaticClass());
	// GameInstances is a plain array that the garbage collector does not see, so the root set is
	// what keeps the instance alive between collections.
	GameInstance->AddToRoot();
	GameInstances.Add(GameInstance);
	GameInstance->InitializeStandalone();
	return GameInstance;
}

UQuorvelSubsystem& FQuorvelWorldFixture::Subsystem(UGameInstance* GameInstance)
{
	UQuorvelSubsystem* Found = GameInstance->GetSubsystem<UQuorvelSubsystem>();
	checkf(Found, TEXT("Internal error: the game instance has no Mod subsystem"));
	return *Found;
}

UWorld* FQuorvelWorldFixture::NewWorld(UGameInstance* GameInstance, EWorldType::Type WorldType, bool bMakeCurrent)
{
	const FString PackageName = UniqueMap(TEXT("World"));
	UPackage* Package = CreatePackage(*PackageName);
	// The world takes the short name of its package: "/Game/Maps/FixtureWorld1" holds a world
	// named "FixtureWorld1".
	UWorld* World = UWorld::CreateWorld(WorldType, false, FName(*FPaths::GetBaseFilename(PackageName)), Package);
	Worlds.Add(World);
	// The game instance is set before the world is initialised, and the game mode before the
	// actors are, because each later step may look for the earlier one. BeginPlay is left to the
	// test.
	World->SetGameInstance(GameInstance);
	World->InitWorld();
	World->SetGameMode(World->URL);
	World->InitializeActorsForPlay(World->URL);
	if (GameInstance && bMakeCurrent)
	{
		GameInstance->GetWorldContext()->SetCurrentWorld(World);
	}
	return World;
}

FQuorvelModRecord& FQuorvelWorldFixture::AddMod(UQuorvelSubsystem& Subsystem, const FString& Id, EQuorvelState State, bool bMounted)
{
	FQuorvelModRecord& Record = FQuorvelSubsystemTestAccess::Registry(Subsystem).Records.Add(Id);
	Record.Manifest.Id = Id;
	Record.Info.Id = Id;
	Record.Info.State = State;
	Record.Info.bEnabled = true;
	if (bMounted)
	{
		// The order of AddMod calls thus becomes the mount order.
		FQuorvelSubsystemTestAccess::Mounted(Subsystem).MountedModIds.Add(Id);
	}
	return Record;
}

FString FQuorvelWorldFixture::UniqueMap(const TCHAR* Name)
{
	static int32 Counter = 0;
	return FString::Printf(TEXT("/Game/Maps/Fixture%s%d"), Name, ++Counter);
}

FQuorvelTypeInfo& FQuorvelWorldFixture::RegisterType(UQuorvelSubsystem& Subsystem, UClass* Class, const FString& ModId, bool bAllowInstantiation)
{
	// The returned reference points into the PublicTypes array; finish with it before another type
	// is added, since growth can move the elements.
	FQuorvelTypeInfo& Type = FQuorvelSubsystemTestAccess::Mounted(Subsystem).PublicTypes.AddDefaulted_GetRef();
	Type.ClassPath = FSoftClassPath(Class);
	Type.SourceModId = ModId;
	Type.bAbstract = Class->HasAnyClassFlags(CLASS_Abstract);
	Type.bAllowInstantiation = bAllowInstantiation;
	// Ancestors run from the direct parent up to UObject, so the first one is also the parent
	// path. UObject itself has none and gets an empty parent.
	for (const UClass* Super = Class->GetSuperClass(); Super; Super = Super->GetSuperClass())
	{
		Type.Ancestors.Add(Super->GetPathName());
	}
	Type.ParentClassPath = Type.Ancestors.IsEmpty() ? FString() : Type.Ancestors[0];
	return Type;
}

UQuorvelContract& FQuorvelWorldFixture::GiveContract(UQuorvelSubsystem& Subsystem)
{
	UQuorvelContract* Contract = NewObject<UQuorvelContract>(&Subsystem);
	FQuorvelSubsystemTestAccess::Status(Subsystem).Contract = Contract;
	return *Contract;
}
