/*
 * Keeps the process-wide unattended flag, project name and build target in one lazily created
 * object behind a mutex, and defines the core delegates. Each FApp accessor locks only for its own
 * read or write, so a sequence of calls is not atomic. FScopedAppState uses these accessors and
 * the global run-mode flags to take a snapshot and put it back when it is destroyed.
 */
#include "Misc/App.h"
#include "Misc/CoreDelegates.h"

#include <mutex>

FSimpleMulticastDelegate FCoreDelegates::OnInit;
FSimpleMulticastDelegate FCoreDelegates::OnPostEngineInit;
FSimpleMulticastDelegate FCoreDelegates::OnFEngineLoopInitComplete;
FSimpleMulticastDelegate FCoreDelegates::OnEnginePreExit;
FSimpleMulticastDelegate FCoreDelegates::OnPreExit;
FSimpleMulticastDelegate FCoreDelegates::OnExit;
FSimpleMulticastDelegate FCoreDelegates::OnBeginFrame;
FSimpleMulticastDelegate FCoreDelegates::OnEndFrame;
FCoreDelegates::FGatherAdditionalLocResPathsDelegate FCoreDelegates::GatherAdditionalLocResPathsCallback;

namespace
{
	// Indexed by the numeric value of EBuildTargetType, so the order must follow the enum. Entry 0
	// is also the fallback for values outside the table.
	const TCHAR* const GBuildTargetNames[] = {TEXT("Unknown"), TEXT("Game"), TEXT("Server"), TEXT("Client"), TEXT("Editor"), TEXT("Program")};

	struct FAppState
	{
		std::mutex Mutex;
		bool bUnattended = false;
		FString ProjectName;
		EBuildTargetType BuildTarget = EBuildTargetType::Game;
	};

	FAppState& GetAppState()
	{
		// Allocated on first use and never deleted, so the state can still be used by destructors
		// of static objects during exit.
		static FAppState* State = new FAppState();
		return *State;
	}
}

const TCHAR* LexToString(EBuildTargetType Type)
{
	const uint8 Index = static_cast<uint8>(Type);
	return Index < UE_ARRAY_COUNT(GBuildTargetNames) ? GBuildTargetNames[Index] : GBuildTargetNames[0];
}

bool LexTryParseString(EBuildTargetType& OutType, const TCHAR* Text)
{
	// Case is ignored, so "server" matches index 2. OutType stays untouched when Text is null or
	// nothing matches.
	for (uint8 Index = 0; Index < UE_ARRAY_COUNT(GBuildTargetNames); ++Index)
	{
		if (Text && FString(Text).Equals(GBuildTargetNames[Index], ESearchCase::IgnoreCase))
		{
			OutType = static_cast<EBuildTargetType>(Index);
			return true;
		}
	}
	return false;
}

bool FApp::IsUnattended()
{
	FAppState& State = GetAppState();
	std::lock_guard<std::mutex> Lock(State.Mutex);
	return State.bUnattended;
}

void FApp::SetUnattended(bool bValue)
{
	FAppState& State = GetAppState();
	std::lock_guard<std::mutex> Lock(State.Mutex);
	State.bUnattended = bValue;
}

const TCHAR* FApp::GetProjectName()
{
	FAppState& State = GetAppState();
	std::lock_guard<std::mutex> Lock(State.Mutex);
	// The returned text lives until the next SetProjectName, as in the engine.
	return *State.ProjectName;
}

void FApp::SetProjectName(const TCHAR* Name)
{
	FAppState& State = GetAppState();
	std::lock_guard<std::mutex> Lock(State.Mutex);
	// A null name is stored as an empty one.
	State.ProjectName = Name ? Name : TEXT("");
}

EBuildTargetType FApp::GetBuildTargetType()
{
	FAppState& State = GetAppState();
	std::lock_guard<std::mutex> Lock(State.Mutex);
	return State.BuildTarget;
}

void FApp::SetBuildTargetType(EBuildTargetType Type)
{
	FAppState& State = GetAppState();
	std::lock_guard<std::mutex> Lock(State.Mutex);
	State.BuildTarget = Type;
}

// Each getter releases the mutex before the next one takes it, which matters because std::mutex
// cannot be locked twice by one thread.
FScopedAppState::FScopedAppState()
	: bEditor(GIsEditor)
	, bPlayInEditor(GIsPlayInEditorWorld)
	, bCommandlet(IsRunningCommandlet())
	, bDedicatedServer(IsRunningDedicatedServer())
	, bUnattended(FApp::IsUnattended())
	, ProjectName(FApp::GetProjectName())
	, BuildTarget(FApp::GetBuildTargetType())
{
}

FScopedAppState::~FScopedAppState()
{
	// Scopes must nest: with overlapping ones, the last to be destroyed would bring back values
	// the other had already replaced.
	GIsEditor = bEditor;
	GIsPlayInEditorWorld = bPlayInEditor;
	SetIsRunningCommandlet(bCommandlet);
	SetIsRunningDedicatedServer(bDedicatedServer);
	FApp::SetUnattended(bUnattended);
	FApp::SetProjectName(*ProjectName);
	FApp::SetBuildTargetType(BuildTarget);
}
