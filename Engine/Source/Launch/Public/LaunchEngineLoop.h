#pragma once

#include "CoreMinimal.h"
#include "Misc/App.h"

class FOutputDeviceFile;
class UGameInstance;

// The engine loop of a program built on the engine: a game, a server or a headless editor.
//
//   PreInit  the command line ("-unattended"; "-LogCmds=" with "<category> <verbosity>" pairs),
//            the project (its descriptor, folders, configuration and log file) and the modules
//            the project and its enabled plugins list;
//   Init     the global engine, the game instance of the configured class, the post-initialisation
//            event, then the first map (the first command-line token that is not a switch, else
//            the configured default map);
//   Tick     one frame of FixedDeltaSeconds: the core ticker, game-thread tasks, background work,
//            travel, worlds, their timers and latent actions (the engine's frame pump);
//   Exit     the pre-exit events, the game instance, the engine, the modules newest first, the
//            exit event and the log file.
//
// Headless: nothing is rendered. Time is the engine's virtual clock advanced by the fixed step, so
// a run is the same on every machine. Games join other processes over TCP (Engine/SocketGameNetwork.h);
// while a socket of that network is open, frames last at least the fixed step in real time. The loop ends when someone asks the platform layer for an
// exit (FPlatformMisc::RequestExit / RequestExitWithStatus); its return code is the program's.
//
// Project: the first command-line token when it names a ".uproject" file (removed from the
// command line the modules see), else the only ".uproject" file of the folder that holds the
// executable's "Binaries/<Platform>" folder, as in a shipped game. Configuration: the project's
// "Config/Default<Name>.ini" for Engine, Game and Input, read into the engine's configuration
// files. Log: every line goes to standard output and to "<Saved>/Logs/<Project>.log" (replaced on
// each run).
//
// Settled here: the game mode of a world whose settings name none is "GlobalDefaultGameMode" of
// [/Script/EngineSettings.GameMapsSettings]; the game instance class is "GameInstanceClass" of the
// same section (UGameInstance when absent). Failures of PreInit and Init are logged and give the
// exit status 1 without a frame being run.
class LAUNCH_API FEngineLoop
{
public:
	static constexpr float FixedDeltaSeconds = 1.0f / 30.0f;

	explicit FEngineLoop(EBuildTargetType InTarget = EBuildTargetType::Game);
	~FEngineLoop();
	FEngineLoop(const FEngineLoop&) = delete;
	FEngineLoop& operator=(const FEngineLoop&) = delete;

	// 0 on success, else the exit status to end with.
	int32 PreInit(const TCHAR* CmdLine);
	int32 Init();
	void Tick();
	// Shuts the engine down; the log's last line names the status the program ends with. Without
	// one, the status of the exit request is named.
	void Exit();
	void Exit(int32 ExitStatus);

	bool IsExitRequested() const;
	// The status an exit request carries (0 when none was made).
	int32 GetExitStatus() const;
	UGameInstance* GetGameInstance() const { return GameInstance; }
	const FString& GetLogFilename() const { return LogFilename; }

	// Joins program arguments into one command line; an argument with a blank is quoted.
	static FString BuildCommandLine(int32 ArgC, const char* const* ArgV);

private:
	bool ReadProject(const FString& ProjectFile, TArray<FString>& OutModules, FString& OutError);
	// Whether a module of the project or a plugin with this "Type" loads in this run's target.
	bool IsLoadedByTarget(const FString& ModuleType) const;
	void LoadConfiguration();
	void OpenLog();
	void SetDefaultGameMode(class UWorld* World);

	EBuildTargetType Target;
	FString LogFilename;
	FOutputDeviceFile* LogFile = nullptr;
	UGameInstance* GameInstance = nullptr;
	FDelegateHandle WorldInitHandle;
	bool bEngineStarted = false;
};

// Runs a whole program: PreInit, Init, Tick until an exit is requested, Exit. Returns the exit
// status.
LAUNCH_API int32 GuardedMain(const TCHAR* CmdLine, EBuildTargetType Target = EBuildTargetType::Game);
