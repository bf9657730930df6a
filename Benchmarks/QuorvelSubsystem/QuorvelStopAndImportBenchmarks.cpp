// Stopping Mods while the game runs, and importing a large package, against the engine work that
// bounds them:
// - StopMods of 1, 8 and 32 Mods, each with an entry, 100 actors of its own Blueprint class and 16
//   sockets on host meshes, in a world of 10,000 or 100,000 live objects, against one full
//   collection of the same world timed just before in the same iteration ("Collections" is the
//   stop's time in those collections, by the wall clock; "CollectionsCpu" by this thread's
//   processor time, steadier on a shared machine).
// - ImportMod of a 1 GiB package against IFileManager::Copy of the same file in the same run.
// Set-up and tear-down are outside the timing (manual time).
#include "BlueprintClassBuilder.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "HAL/FileManager.h"
#include "Misc/CommandLine.h"
#include "QuorvelActor.h"
#include "QuorvelBenchClocks.h"
#include "QuorvelCollaboratorFixture.h"
#include "QuorvelEntry.h"
#include "QuorvelModFolderFixture.h"
#include "QuorvelNames.h"
#include "QuorvelSocketPatch.h"
#include "QuorvelSubsystem.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelWorldFixture.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectIterator.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace
{
	using namespace QuorvelBenchClocks;
	using FAccess = FQuorvelSubsystemTestAccess;
	const int32 ActorsPerMod = 100;
	const int32 SocketsPerMod = 16;

	int32 LiveObjects()
	{
		int32 Count = 0;
		for (TObjectIterator<UObject> It; It; ++It)
		{
			++Count;
		}
		return Count;
	}

	// Host meshes the Mods add their sockets to: rooted, as the game's loaded assets are held.
	TArray<UStaticMesh*>& HostMeshes()
	{
		static TArray<UStaticMesh*> Meshes = [] {
			TArray<UStaticMesh*> Made;
			for (int32 Index = 0; Index < SocketsPerMod; ++Index)
			{
				const FString Name = FString::Printf(TEXT("SM_Host%d"), Index);
				UStaticMesh* Mesh = NewObject<UStaticMesh>(CreatePackage(*(TEXT("/Game/BenchHost/") + Name)), FName(*Name), EObjectFlags(RF_Public | RF_Standalone));
				Mesh->AddToRoot();
				Made.Add(Mesh);
			}
			return Made;
		}();
		return Meshes;
	}

	// A game instance with a begun world of host actors and Active Mods that own what the case
	// describes, and a stopping over its subsystem's state whose content patches hold the Mods'
	// sockets. Every set-up uses fresh Mod names: classes of Mods stopped before may linger.
	struct FStopSetup
	{
		FQuorvelWorldFixture Fixture;
		UGameInstance* GameInstance = nullptr;
		UQuorvelSubsystem* Subsystem = nullptr;
		UWorld* World = nullptr;
		TUniquePtr<FQuorvelCollaborators> Collaborators;
		TArray<FString> ModIds;

		FStopSetup(int32 Mods, int32 Objects)
		{
			static int32 Serial = 0;
			GameInstance = Fixture.NewGameInstance();
			Subsystem = &FQuorvelWorldFixture::Subsystem(GameInstance);
			World = Fixture.NewWorld(GameInstance);
			World->BeginPlay();
			Collaborators = MakeUnique<FQuorvelCollaborators>(*Subsystem);
			for (int32 Index = 0; Index < Mods; ++Index)
			{
				const int32 Number = ++Serial;
				const FString Id = FString::Printf(TEXT("mod.stop%d"), Number);
				const FString PluginName = FString::Printf(TEXT("QV_BenchStop%d"), Number);
				FQuorvelModRecord& Record = FQuorvelWorldFixture::AddMod(*Subsystem, Id, EQuorvelState::Active);
				Record.Manifest.PluginName = PluginName;
				Record.Manifest.FormatVersion = 8;
				Record.Manifest.Guid = FGuid(0x5709, 0, 0, Number);
				ModIds.Add(Id);

				FAccess::WorldScopes(*Subsystem).Entries.Add(Id, NewObject<UQuorvelEntry>(Subsystem));
				UClass* Class = FBlueprintClassBuilder(*(TEXT("/") + PluginName + TEXT("/Actors/BP_Thing")), AQuorvelActor::StaticClass()).Finish();
				for (int32 Actor = 0; Actor < ActorsPerMod; ++Actor)
				{
					FActorSpawnParameters Parameters;
					Parameters.Name = FName(*(PluginName + TEXT("_Thing")), Actor + 1);
					World->SpawnActor<AActor>(Class, Parameters);
				}
				for (UStaticMesh* Mesh : HostMeshes())
				{
					FQuorvelSocketDefinition Socket;
					Socket.OriginalName = TEXT("Grip");
					Socket.SocketName = UQuorvelNames::GetModRuntimeName(TEXT("Grip"), Record.Manifest.Guid);
					QuorvelSockets::Add(Mesh, Socket);
					Collaborators->ContentPatches.Named.AddedSockets.FindOrAdd(Id).Add(FQuorvelAppliedSocket{Mesh, Socket.SocketName});
					Collaborators->ContentPatches.Named.AppliedSocketTargets.AddUnique(Mesh);
				}
			}
			// Host actors fill the world up to the number of live objects asked for.
			for (int32 Count = LiveObjects(), Index = 0; Count < Objects; ++Count)
			{
				FActorSpawnParameters Parameters;
				Parameters.Name = FName(TEXT("BenchHostActor"), ++Index);
				World->SpawnActor<AActor>(AActor::StaticClass(), Parameters);
			}
		}
	};
}

static void BM_StopMods(benchmark::State& State)
{
	const int32 Mods = static_cast<int32>(State.range(0));
	const int32 Objects = static_cast<int32>(State.range(1));
	double CollectSeconds = 0;
	double StopSeconds = 0;
	double CollectCpu = 0;
	double StopCpu = 0;
	int32 Live = 0;
	for (auto _ : State)
	{
		FStopSetup Setup(Mods, Objects);
		Live = LiveObjects();
		FClock::time_point Start = FClock::now();
		double Cpu = ThreadSeconds();
		CollectGarbage(RF_NoFlags, true);
		CollectCpu += ThreadSeconds() - Cpu;
		CollectSeconds += SecondsSince(Start);

		TMap<FString, FString> Errors;
		Start = FClock::now();
		Cpu = ThreadSeconds();
		const bool bStopped = Setup.Collaborators->Stopping.StopMods(Setup.ModIds, Errors);
		StopCpu += ThreadSeconds() - Cpu;
		const double Seconds = SecondsSince(Start);
		StopSeconds += Seconds;
		State.SetIterationTime(Seconds);
		if (!bStopped)
		{
			FString Reasons;
			for (const TPair<FString, FString>& Error : Errors)
			{
				Reasons += Error.Key + TEXT(": ") + Error.Value + TEXT("; ");
			}
			State.SkipWithError(TCHAR_TO_UTF8(*(TEXT("a Mod did not stop: ") + Reasons)));
			break;
		}
	}
	State.counters["LiveObjects"] = Live;
	State.counters["Collect_ms"] = benchmark::Counter(CollectSeconds * 1e3, benchmark::Counter::kAvgIterations);
	State.counters["Collections"] = CollectSeconds > 0 ? StopSeconds / CollectSeconds : 0;
	State.counters["CollectionsCpu"] = CollectCpu > 0 ? StopCpu / CollectCpu : 0;
}

static void BM_ImportModAgainstCopy(benchmark::State& State)
{
	FCommandLine::Set(TEXT(""));
	UEngine::CreateGlobalEngine();
	FQuorvelModFolderFixture Folder;
	FScopedTempDir Outside;
	FQuorvelFixtureMod Mod(0x1A9, "Large Import");
	Mod.PaddingBytes = int64(1) << 30;
	const FString Package = Outside / TEXT("Large.umod");
	IFileManager& Files = IFileManager::Get();
	Files.Move(*Package, *Folder.Write(Mod));
	const int64 Bytes = Files.FileSize(*Package);

	UQuorvelSubsystem* Subsystem = NewObject<UQuorvelSubsystem>();
	Subsystem->AddToRoot();
	FAccess::Status(*Subsystem).Contract = Folder.Contract();
	// A preparation in flight holds back the discovery's start-up after the import.
	FAccess::Startup(*Subsystem).Preparation = MakeShared<FQuorvelPreparationState, ESPMode::ThreadSafe>();
	double CopySeconds = 0;
	double ImportSeconds = 0;
	for (auto _ : State)
	{
		const FString Copy = Outside / TEXT("Copy.umod");
		// Each timed step starts with no written data still on its way to the disk, so neither
		// pays for the other's write-back.
		sync();
		FClock::time_point Start = FClock::now();
		const bool bCopied = Files.Copy(*Copy, *Package) == COPY_OK;
		CopySeconds += SecondsSince(Start);
		Files.Delete(*Copy);

		FString ModId;
		FString Error;
		sync();
		Start = FClock::now();
		const bool bImported = Subsystem->ImportMod(Package, ModId, Error);
		const double Seconds = SecondsSince(Start);
		ImportSeconds += Seconds;
		State.SetIterationTime(Seconds);
		// The next iteration imports the same package again.
		FAccess::Registry(*Subsystem).Records.Empty();
		Files.DeleteDirectory(*Folder.ModsDir(), false, true);
		Files.MakeDirectory(*Folder.ModsDir(), true);
		if (!bCopied || !bImported)
		{
			State.SkipWithError(TCHAR_TO_UTF8(*(TEXT("copy or import failed: ") + Error)));
			break;
		}
	}
	Subsystem->RemoveFromRoot();
	UEngine::DestroyGlobalEngine();
	State.counters["PackageMiB"] = static_cast<double>(Bytes) / (1 << 20);
	State.counters["Copy_ms"] = benchmark::Counter(CopySeconds * 1e3, benchmark::Counter::kAvgIterations);
	State.counters["OfCopy"] = CopySeconds > 0 ? ImportSeconds / CopySeconds : 0;
}

BENCHMARK(BM_StopMods)->ArgsProduct({{1, 8, 32}, {10000, 100000}})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ImportModAgainstCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

BENCHMARK_MAIN();
