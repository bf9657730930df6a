#include "LaunchEngineLoop.h"

#include "Async/Async.h"
#include "Async/AsyncPumpPolicy.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/SocketGameNetwork.h"
#include "Engine/World.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/WorldSettings.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "Internationalization/TextLocalizationManager.h"
#include "Interfaces/IPluginManager.h"
#include "Logging/LogMacros.h"
#include "Misc/CommandLine.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/CoreDelegates.h"
#include "Misc/CoreMisc.h"
#include "Misc/FileHelper.h"
#include "Misc/MonitoredProcess.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "Misc/TestPump.h"
#include "Modules/ModuleManager.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "UObject/Class.h"
#include "UObject/GarbageCollection.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectIterator.h"

#include <chrono>

DEFINE_LOG_CATEGORY_STATIC(LogInit, Log, All);
DEFINE_LOG_CATEGORY_STATIC(LogExit, Log, All);

namespace
{
	const TCHAR* const MapsSection = TEXT("/Script/EngineSettings.GameMapsSettings");
	const TCHAR* const ConfigNames[] = {TEXT("Engine"), TEXT("Game"), TEXT("Input")};

	FString* ConfigFileFor(const TCHAR* Name)
	{
		if (FCString::Stricmp(Name, TEXT("Engine")) == 0)
		{
			return &GEngineIni;
		}
		return FCString::Stricmp(Name, TEXT("Game")) == 0 ? &GGameIni : &GInputIni;
	}

	// "-LogCmds=" holds "<category> <verbosity>" pairs separated by commas; each known category
	// logs at that verbosity from now on. Unknown categories and verbosities are skipped.
	void ApplyLogCommands(const TCHAR* CmdLine)
	{
		FString Commands;
		if (!FParse::Value(CmdLine, TEXT("-LogCmds="), Commands, false))
		{
			return;
		}
		TArray<FString> Pairs;
		Commands.ParseIntoArray(Pairs, TEXT(","), true);
		for (const FString& Pair : Pairs)
		{
			TArray<FString> Words;
			Pair.ParseIntoArrayWS(Words);
			if (Words.Num() != 2)
			{
				continue;
			}
			FLogCategoryBase* Category = FLogCategoryBase::FindCategory(FName(*Words[0]));
			const ELogVerbosity::Type Verbosity = ParseLogVerbosityFromString(Words[1]);
			if (Category != nullptr && Verbosity != ELogVerbosity::NoLogging)
			{
				Category->SetVerbosity(Verbosity);
			}
		}
	}

	// The project file named by the first token, else the only one in the folder that holds the
	// executable's "Binaries/<Platform>" folder. Rest receives the command line without that token.
	FString FindProjectFile(const TCHAR* CmdLine, FString& Rest)
	{
		Rest = CmdLine;
		const TCHAR* Cursor = CmdLine;
		FString Token;
		if (FParse::Token(Cursor, Token) && Token.EndsWith(TEXT(".uproject"), ESearchCase::IgnoreCase))
		{
			Rest = FString(Cursor).TrimStart();
			return FPaths::ConvertRelativePathToFull(Token);
		}
		TArray<FString> Found;
		FString ProjectDir = FPaths::GetPath(FPlatformProcess::ExecutablePath()) / TEXT("../..");
		FPaths::CollapseRelativeDirectories(ProjectDir);
		IFileManager::Get().FindFiles(Found, *ProjectDir, TEXT("uproject"));
		return Found.Num() == 1 ? ProjectDir / Found[0] : FString();
	}

	// Ends a frame no earlier than one fixed step after the previous one. A frame that came late
	// starts the count again instead of hurrying the next ones.
	void PaceFrame()
	{
		using FClock = std::chrono::steady_clock;
		static FClock::time_point Next;
		const FClock::time_point Now = FClock::now();
		const FClock::duration Step = std::chrono::duration_cast<FClock::duration>(std::chrono::duration<double>(FEngineLoop::FixedDeltaSeconds));
		if (Next == FClock::time_point() || Now > Next + Step)
		{
			Next = Now;
		}
		Next += Step;
		FPlatformProcess::Sleep(std::chrono::duration<float>(Next - Now).count());
	}

	UClass* ConfiguredClass(const TCHAR* Key, UClass* Base)
	{
		FString Path;
		if (!GConfig || !GConfig->GetString(MapsSection, Key, Path, GEngineIni) || Path.IsEmpty())
		{
			return nullptr;
		}
		UClass* Class = StaticLoadClass(Base, nullptr, *Path);
		if (!Class)
		{
			UE_LOG(LogInit, Error, TEXT("%s names a class that does not exist: %s"), Key, *Path);
		}
		return Class;
	}
}

FEngineLoop::FEngineLoop(EBuildTargetType InTarget)
	: Target(InTarget)
{
}

FEngineLoop::~FEngineLoop()
{
	if (bEngineStarted || LogFile)
	{
		Exit();
	}
}

FString FEngineLoop::BuildCommandLine(int32 ArgC, const char* const* ArgV)
{
	FString Line;
	for (int32 Index = 1; Index < ArgC; ++Index)
	{
		FString Argument = UTF8_TO_TCHAR(ArgV[Index]);
		if (Argument.Contains(TEXT(" ")) && !Argument.Contains(TEXT("\"")))
		{
			// A switch keeps its key outside the quotes, as a shell would pass "-Key=a b".
			int32 Equals = INDEX_NONE;
			if (Argument.StartsWith(TEXT("-")) && Argument.FindChar(TEXT('='), Equals))
			{
				Argument = Argument.Left(Equals + 1) + TEXT("\"") + Argument.Mid(Equals + 1) + TEXT("\"");
			}
			else
			{
				Argument = TEXT("\"") + Argument + TEXT("\"");
			}
		}
		Line += (Line.IsEmpty() ? TEXT("") : TEXT(" ")) + Argument;
	}
	return Line;
}

bool FEngineLoop::ReadProject(const FString& ProjectFile, TArray<FString>& OutModules, FString& OutError)
{
	FString Text;
	if (ProjectFile.IsEmpty() || !FFileHelper::LoadFileToString(Text, *ProjectFile))
	{
		OutError = ProjectFile.IsEmpty() ? FString(TEXT("No project: name a .uproject file first on the command line"))
										 : TEXT("Cannot read the project file ") + ProjectFile;
		return false;
	}
	TSharedPtr<FJsonObject> Root;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Root) || !Root.IsValid())
	{
		OutError = TEXT("The project file is not a JSON object: ") + ProjectFile;
		return false;
	}
	const TArray<TSharedPtr<FJsonValue>>* Modules = nullptr;
	if (Root->TryGetArrayField(TEXT("Modules"), Modules))
	{
		for (const TSharedPtr<FJsonValue>& Module : *Modules)
		{
			const TSharedPtr<FJsonObject>* Object = nullptr;
			FString Name;
			if (!Module.IsValid() || !Module->TryGetObject(Object) || !(*Object)->TryGetStringField(TEXT("Name"), Name) || Name.IsEmpty())
			{
				OutError = TEXT("A module of the project file has no name: ") + ProjectFile;
				return false;
			}
			FString Type;
			(*Object)->TryGetStringField(TEXT("Type"), Type);
			if (IsLoadedByTarget(Type))
			{
				OutModules.Add(Name);
			}
		}
	}
	return true;
}

bool FEngineLoop::IsLoadedByTarget(const FString& ModuleType) const
{
	// Editor modules ("Editor", "EditorNoCommandlet", "UncookedOnly") load in the editor only.
	const bool bEditorOnly = ModuleType.StartsWith(TEXT("Editor"), ESearchCase::IgnoreCase) || ModuleType.Equals(TEXT("UncookedOnly"), ESearchCase::IgnoreCase);
	return !bEditorOnly || Target == EBuildTargetType::Editor;
}

void FEngineLoop::OpenLog()
{
	LogFilename = FPaths::ProjectSavedDir() / TEXT("Logs") / FString(FApp::GetProjectName()) + TEXT(".log");
	IFileManager::Get().MakeDirectory(*FPaths::GetPath(LogFilename), true);
	LogFile = new FOutputDeviceFile(LogFilename, false);
	if (LogFile->IsOpen())
	{
		GLog->AddOutputDevice(LogFile);
		return;
	}
	UE_LOG(LogInit, Warning, TEXT("Cannot open the log file %s"), *LogFilename);
	delete LogFile;
	LogFile = nullptr;
}

void FEngineLoop::LoadConfiguration()
{
	FConfigCacheIni::InitializeConfigSystem(FPaths::ProjectSavedDir() / TEXT("Config"));
	for (const TCHAR* Name : ConfigNames)
	{
		FString Text;
		const FString Defaults = FPaths::ProjectConfigDir() / TEXT("Default") + FString(Name) + TEXT(".ini");
		if (FFileHelper::LoadFileToString(Text, *Defaults))
		{
			GConfig->Find(*ConfigFileFor(Name))->ProcessInputFileContents(Text);
		}
	}
	// Default objects made before the configuration existed read it now.
	for (TObjectIterator<UClass> It; It; ++It)
	{
		if (!It->ClassConfigName.IsNone())
		{
			if (UObject* Defaults = It->GetDefaultObject(false))
			{
				Defaults->LoadConfig();
			}
		}
	}
}

int32 FEngineLoop::PreInit(const TCHAR* CmdLine)
{
	FString Rest;
	const FString ProjectFile = FindProjectFile(CmdLine ? CmdLine : TEXT(""), Rest);
	FCommandLine::Set(*Rest);
	FApp::SetBuildTargetType(Target);
	if (FParse::Param(FCommandLine::Get(), TEXT("unattended")))
	{
		FApp::SetUnattended(true);
	}
	ApplyLogCommands(FCommandLine::Get());
	GIsEditor = Target == EBuildTargetType::Editor;
	SetIsRunningDedicatedServer(Target == EBuildTargetType::Server);

	if (!ProjectFile.IsEmpty())
	{
		FPaths::SetProjectFilePath(ProjectFile);
		FPaths::SetProjectDir(FPaths::GetPath(ProjectFile) + TEXT("/"));
		FApp::SetProjectName(*FPaths::GetBaseFilename(ProjectFile));
		OpenLog();
	}
	TArray<FString> Modules;
	FString Error;
	if (!ReadProject(ProjectFile, Modules, Error))
	{
		UE_LOG(LogInit, Error, TEXT("%s"), *Error);
		return 1;
	}
	UE_LOG(LogInit, Display, TEXT("Project %s (%s)"), FApp::GetProjectName(), *ProjectFile);
	UE_LOG(LogInit, Display, TEXT("Command line: %s"), FCommandLine::Get());
	LoadConfiguration();
	// "-culture=", "-language=" and "-locale=" pick the language texts show in.
	BeginInitTextLocalization();

	// Plugin modules start before the project's own, which build on them.
	IPluginManager::Get().RefreshPluginsList();
	TArray<FString> ToLoad;
	for (const TSharedRef<IPlugin>& Plugin : IPluginManager::Get().GetEnabledPlugins())
	{
		for (const FPluginModuleDescriptor& Module : Plugin->GetDescriptor().Modules)
		{
			if (IsLoadedByTarget(Module.Type))
			{
				ToLoad.Add(Module.Name);
			}
		}
	}
	ToLoad.Append(Modules);
	for (const FString& Name : ToLoad)
	{
		if (!FModuleManager::Get().LoadModule(FName(*Name)))
		{
			UE_LOG(LogInit, Error, TEXT("Module %s could not be loaded"), *Name);
			return 1;
		}
		UE_LOG(LogInit, Log, TEXT("Module %s started"), *Name);
	}
	FCoreDelegates::OnInit.Broadcast();
	return 0;
}

void FEngineLoop::SetDefaultGameMode(UWorld* World)
{
	AWorldSettings* Settings = World ? World->GetWorldSettings() : nullptr;
	if (!Settings || Settings->DefaultGameMode.Get())
	{
		return;
	}
	if (UClass* GameMode = ConfiguredClass(TEXT("GlobalDefaultGameMode"), AGameModeBase::StaticClass()))
	{
		Settings->DefaultGameMode = GameMode;
	}
}

int32 FEngineLoop::Init()
{
	UEngine::CreateGlobalEngine();
	// A game program joins other processes over TCP; the editor's play sessions stay in-process.
	FSocketGameNetwork::SetEnabled(Target != EBuildTargetType::Editor);
	bEngineStarted = true;
	WorldInitHandle = FWorldDelegates::OnPostWorldInitialization.AddRaw(this, &FEngineLoop::SetDefaultGameMode);

	UClass* InstanceClass = ConfiguredClass(TEXT("GameInstanceClass"), UGameInstance::StaticClass());
	GameInstance = NewObject<UGameInstance>(GEngine, InstanceClass ? InstanceClass : UGameInstance::StaticClass());
	GameInstance->AddToRoot();
	GameInstance->InitializeStandalone();

	FCoreDelegates::OnPostEngineInit.Broadcast();
	// An exit asked for during start-up (a probe run, a failed module) ends before the first map.
	if (!IsExitRequested())
	{
		GameInstance->StartGameInstance();
	}
	FCoreDelegates::OnFEngineLoopInitComplete.Broadcast();
	UE_LOG(LogInit, Display, TEXT("Engine is initialised"));
	return 0;
}

void FEngineLoop::Tick()
{
	FCoreDelegates::OnBeginFrame.Broadcast();
	FTestPump::Pump(FixedDeltaSeconds);
	FCoreDelegates::OnEndFrame.Broadcast();
	// While it talks to other processes, waits for a child process it watches, or while its frames
	// go on beside background work, a game runs its frames no faster than real time, so that its
	// clock, and every time-out measured on it, never runs ahead of its peers or of the work, and its
	// frames leave the processor to the work they wait for.
	if (FSocketGameNetwork::HasOpenSockets() || FMonitoredProcess::IsAnyRunning() || (!FAsyncPumpPolicy::WaitsForIdle() && FAsyncPumpPolicy::IsBusy()))
	{
		PaceFrame();
	}
}

bool FEngineLoop::IsExitRequested() const
{
	return IsEngineExitRequested() || FPlatformMisc::GetExitRequest().bRequested;
}

int32 FEngineLoop::GetExitStatus() const
{
	return FPlatformMisc::GetExitRequest().ReturnCode;
}

void FEngineLoop::Exit()
{
	Exit(GetExitStatus());
}

void FEngineLoop::Exit(int32 ExitStatus)
{
	if (bEngineStarted)
	{
		UE_LOG(LogExit, Display, TEXT("Shutting down"));
		FCoreDelegates::OnEnginePreExit.Broadcast();
		if (GameInstance)
		{
			GameInstance->Shutdown();
			// Background work the game started may still run: it ends before the engine does.
			FAsyncTaskRunner::WaitForIdle();
			GameInstance->RemoveFromRoot();
			GameInstance = nullptr;
		}
		FWorldDelegates::OnPostWorldInitialization.Remove(WorldInitHandle);
		FSocketGameNetwork::SetEnabled(false);
		UEngine::DestroyGlobalEngine();
		CollectGarbage();
		FCoreDelegates::OnPreExit.Broadcast();
		bEngineStarted = false;
	}
	FModuleManager::Get().UnloadModulesAtShutdown();
	FCoreDelegates::OnExit.Broadcast();
	if (LogFile)
	{
		UE_LOG(LogExit, Display, TEXT("Exiting with status %d"), ExitStatus);
		GLog->Flush();
		GLog->RemoveOutputDevice(LogFile);
		LogFile->TearDown();
		delete LogFile;
		LogFile = nullptr;
	}
}

int32 GuardedMain(const TCHAR* CmdLine, EBuildTargetType Target)
{
	// A game program's frames go on while pool tasks run (a download, a Mod preparation), so the
	// game follows their progress; the editor's frames still finish the work they start. Whatever
	// still runs ends before the engine goes.
	FAsyncPumpPolicy::SetWaitForIdle(Target == EBuildTargetType::Editor);
	struct FRestorePolicy
	{
		~FRestorePolicy()
		{
			FAsyncTaskRunner::WaitForIdle();
			FAsyncPumpPolicy::SetWaitForIdle(true);
		}
	} RestorePolicy;
	FEngineLoop EngineLoop(Target);
	int32 Status = EngineLoop.PreInit(CmdLine);
	if (Status == 0)
	{
		Status = EngineLoop.Init();
	}
	if (Status != 0)
	{
		EngineLoop.Exit(Status);
		return Status;
	}
	while (!EngineLoop.IsExitRequested())
	{
		EngineLoop.Tick();
		// A program's output is often a pipe or a file that another process reads while the game
		// runs: what a frame logged reaches it by the end of that frame.
		GLog->Flush();
	}
	Status = EngineLoop.GetExitStatus();
	EngineLoop.Exit(Status);
	return Status;
}
