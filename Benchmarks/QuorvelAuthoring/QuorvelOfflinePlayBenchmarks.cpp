// Figures of one run that compare directly:
//  - OfflinePlayToModActive/N: from pressing Play on an untitled map with the SDK's offline test
//    profile until the Mod being authored is Active in the play world, for a workspace Mod of N
//    Blueprint assets (Mod subclasses of a published actor; one more is its lifecycle entry): the
//    SDK session step, the entry map's play copy in place of the untitled one, the discovery of the
//    workspace Mod, its source preparation, its classes registered from its content, the patch
//    passes and the start of its entry. 500 assets should cost about 10x 50 (linear).
// Processor time over three iterations; the play session ends outside the timed part.
#include "Policy/QuorvelTypeRules.h"
#include "Editor/QuorvelEditorModule.h"
#include "Workspace/QuorvelSDKOffline.h"

#include "QuorvelContract.h"
#include "QuorvelEntry.h"
#include "QuorvelSettings.h"
#include "QuorvelSubsystem.h"

#include "Editor.h"
#include "Editor/EditorHookSlots.h"
#include "Engine/Blueprint.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "HAL/FileManager.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/CommandLine.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/FileHelper.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Misc/TestPump.h"
#include "Modules/ModuleManager.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>

namespace
{
	constexpr const TCHAR* ContractName = TEXT("DA_OfflinePlayBenchContract");
	constexpr const TCHAR* EntryMapName = TEXT("/Game/Maps/OfflineBenchEntry");

	void Write(const FString& Path, const FString& Text)
	{
		checkf(FFileHelper::SaveStringToFile(Text, *Path, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM), TEXT("Internal error: cannot write %s"), *Path);
	}

	void Publish(UQuorvelContract& Contract, UClass* Class)
	{
		FQuorvelClassRule Rule;
		Rule.ClassPath = FSoftClassPath(Class->GetPathName());
		Rule.StableId = Class->GetName();
		Rule.bAllowInheritance = true;
		Rule.bAllowModDescendants = true;
		FQuorvelTypeInfo Type;
		FString Error;
		checkf(QuorvelCompiler::CompileTypeRule(Class, Rule, Type, Error), TEXT("Internal error: %s"), *Error);
		Contract.Types.Add(MoveTemp(Type));
	}

	// The SDK project (its "sdk.json" with one test profile), the configuration, the Contract and the
	// entry map, made once for the process.
	const FString& SdkFolder()
	{
		static FString Folder;
		if (!Folder.IsEmpty())
		{
			return Folder;
		}
		Folder = FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir() / TEXT("OfflinePlayBench"));
		IFileManager::Get().DeleteDirectory(*Folder, false, true);
		FPaths::SetProjectDir(Folder + TEXT("/"));
		FConfigCacheIni::InitializeConfigSystem(Folder / TEXT("Saved/Config"));
		Write(Folder / TEXT("sdk.json"),
			FString::Printf(TEXT("{\"formatVersion\": 2, \"offlineRuntimeSupported\": true, \"defaultTestProfile\": \"Bench\", \"testProfiles\": [{\"id\": \"Bench\", ")
							TEXT("\"entryMap\": \"%s\", \"gameInstance\": \"/Script/QuorvelRuntime.QuorvelGameInstance\", \"gameMode\": \"/Script/Engine.GameModeBase\"}]}"),
				EntryMapName));
		FModuleManager::Get().LoadModule(TEXT("AssetRegistry"));
		UQuorvelContract* Contract = NewObject<UQuorvelContract>(CreatePackage(*(FString(TEXT("/Game/Quorvel/")) + ContractName)), ContractName, RF_Public | RF_Standalone);
		Contract->AddToRoot();
		Contract->GameId = TEXT("bench");
		Contract->ContractId = TEXT("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
		Contract->EngineVersion = TEXT("5.0.3");
		Publish(*Contract, UQuorvelEntry::StaticClass());
		Publish(*Contract, AActor::StaticClass());
		GetMutableDefault<UQuorvelSettings>()->ContractAsset = FSoftObjectPath(Contract);
		return Folder;
	}

	struct FBenchMod
	{
		FString PluginName;
		FString ModId;
		FString ProjectFile;
	};

	// A workspace Mod of Count Blueprint actors and its lifecycle entry, saved in its content and
	// mounted; made once per size, each size a Mod of its own.
	const FBenchMod& ModOf(int32 Count)
	{
		static TMap<int32, FBenchMod> Made;
		if (const FBenchMod* Found = Made.Find(Count))
		{
			return *Found;
		}
		FBenchMod& Mod = Made.Add(Count);
		Mod.PluginName = FString::Printf(TEXT("QV_Bench%d"), Count);
		Mod.ModId = FString::Printf(TEXT("bench-%d"), Count);
		const FString ModDir = SdkFolder() / TEXT("Mods") / Mod.PluginName;
		Mod.ProjectFile = ModDir / TEXT("Mod.qvelproject");
		Write(Mod.ProjectFile, FString::Printf(TEXT("{\"formatVersion\": 2, \"id\": \"%s\", \"name\": \"Bench\", \"pluginName\": \"%s\", \"gameId\": \"bench\", \"modType\": \"content\"}"),
			*Mod.ModId, *Mod.PluginName));
		const FString Root = TEXT("/") + Mod.PluginName + TEXT("/");
		Write(ModDir / TEXT("manifest.template.json"),
			FString::Printf(TEXT("{\"id\": \"%s\", \"entryClass\": \"%s__QuorvelInternal/BP_ModEntry.BP_ModEntry_C\"}"), *Mod.ModId, *Root));
		FPackageName::RegisterMountPoint(Root, ModDir / TEXT("Content/"));
		auto Save = [&ModDir, &Root](UClass* Parent, const FString& RelativeName) {
			UPackage* Package = CreatePackage(*(Root + RelativeName));
			UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(Parent, Package, FName(*FPackageName::GetShortName(RelativeName)), BPTYPE_Normal);
			checkf(UPackage::SavePackage(Package, Blueprint, RF_Standalone, *(ModDir / TEXT("Content") / RelativeName + TEXT(".uasset")), nullptr),
				TEXT("Internal error: cannot save %s"), *RelativeName);
		};
		Save(UQuorvelEntry::StaticClass(), TEXT("__QuorvelInternal/BP_ModEntry"));
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Save(AActor::StaticClass(), FString::Printf(TEXT("Props/BP_Prop%04d"), Index));
		}
		return Mod;
	}

	// The headless editor with the offline play handlers the editor module binds: the SDK session
	// step as the preflight, the entry map on play start, the source preparation and the end of play.
	struct FOfflineEditor
	{
		FOfflineEditor()
		{
			FOutputDeviceRedirector::SetConsoleMuted(true);
			SdkFolder();
			QuorvelSDKOffline::ResetReadOnlyPolicies(false);
			UEditorEngine::CreateGlobalEditor();
			EntryWorld = UWorld::CreateWorld(EWorldType::Inactive, false, FName(*FPackageName::GetShortName(EntryMapName)), CreatePackage(EntryMapName), false);
			EntryWorld->AddToRoot();
			StartedHandle = FEditorDelegates::PostPIEStarted.AddLambda([this](bool) { Module.UpdateOfflinePlayWorlds(); });
			EndHandle = FEditorDelegates::EndPIE.AddLambda([](bool) { QuorvelSDKOffline::EndPIESession(); });
			UQuorvelSubsystem::PrepareEditorSource.BindStatic(&QuorvelSDKOffline::PrepareOfflinePlaySource);
		}
		// Plays Mod from now on: its project on the command line, its plugin name in the preflight.
		void Use(const FBenchMod& Mod)
		{
			FCommandLine::Set(*FString::Printf(TEXT("-QuorvelProject=\"%s\" -QuorvelSDKOffline"), *Mod.ProjectFile));
			FEditorHookSlots::PlayPreflight.BindLambda([PluginName = Mod.PluginName]() {
				FString Error;
				return QuorvelSDKOffline::BeginPIESession(PluginName, Error);
			});
		}
		~FOfflineEditor()
		{
			FEditorDelegates::PostPIEStarted.Remove(StartedHandle);
			FEditorDelegates::EndPIE.Remove(EndHandle);
			UQuorvelSubsystem::PrepareEditorSource.Unbind();
			UEditorEngine::DestroyGlobalEditor();
			FEditorHookSlots::UnbindAll();
			EntryWorld->RemoveFromRoot();
			EntryWorld->GetOutermost()->Rename(nullptr, GetTransientPackage());
			CollectGarbage();
			FOutputDeviceRedirector::SetConsoleMuted(false);
		}

		FQuorvelEditorModule Module;
		UWorld* EntryWorld = nullptr;
		FDelegateHandle StartedHandle;
		FDelegateHandle EndHandle;
	};

	bool IsActive(const FString& ModId)
	{
		const UWorld* World = GEditor->PlayWorld;
		const UQuorvelSubsystem* Mods = World != nullptr ? World->GetGameInstance()->GetSubsystem<UQuorvelSubsystem>() : nullptr;
		if (Mods == nullptr)
		{
			return false;
		}
		for (const FQuorvelInfo& Info : Mods->GetInstalledMods())
		{
			if (Info.Id == ModId)
			{
				return Info.State == EQuorvelState::Active;
			}
		}
		return false;
	}

	void OfflinePlayToModActive(benchmark::State& State)
	{
		FOfflineEditor Editor;
		const FBenchMod& Mod = ModOf(static_cast<int32>(State.range(0)));
		Editor.Use(Mod);
		for (auto _ : State)
		{
			GEditor->NewMap();
			GEditor->RequestPlaySession(FRequestPlaySessionParams());
			GEditor->StartQueuedPlaySessionRequest();
			const bool bActive = FTestPump::PumpUntil([&Mod]() { return IsActive(Mod.ModId); }, 1000, 0.05f);
			State.PauseTiming();
			if (!bActive || FPaths::GetBaseFilename(UWorld::RemovePIEPrefix(GEditor->PlayWorld->GetOutermost()->GetName())) != FPackageName::GetShortName(EntryMapName))
			{
				State.SkipWithError("the Mod did not become Active in the entry map");
				GEditor->EndPlayMap();
				break;
			}
			GEditor->EndPlayMap();
			CollectGarbage();
			State.ResumeTiming();
		}
	}
	BENCHMARK(OfflinePlayToModActive)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();
}
