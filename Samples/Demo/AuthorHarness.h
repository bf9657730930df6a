#pragma once

// What every scripted author of the headless Mod editor shares: the "Author: " lines the test that
// runs the editor judges, a script that takes one step at a time on the editor's frames, its end
// with the editor's exit code (0 once every step ran, 1 when one could not be carried out), and the
// editor's main function that starts the script once the engine is up.
#include "Editor.h"
#include "EditorLoop.h"
#include "LaunchEngineLoop.h"

#include "Containers/Ticker.h"
#include "HAL/PlatformMisc.h"
#include "Misc/CoreDelegates.h"
#include "Misc/CoreMisc.h"

#include <cstdio>

namespace QuorvelAuthor
{
	// One observation, printed at once so that the lines keep their order beside the editor's log.
	inline void Say(const FString& Line)
	{
		std::printf("Author: %s\n", TCHAR_TO_UTF8(*Line));
		std::fflush(stdout);
	}

	inline const TCHAR* YesNo(bool bValue) { return bValue ? TEXT("yes") : TEXT("no"); }

	// Presses Play on the map the editor has open; the play world, null when Play was refused.
	inline UWorld* PressPlay()
	{
		if (GEditor->RequestPlaySession(FRequestPlaySessionParams()))
		{
			GEditor->StartQueuedPlaySessionRequest();
		}
		return GEditor->PlayWorld;
	}

	// An author's script, ticked once per frame until Tick answers false.
	class FScript
	{
	public:
		virtual ~FScript() = default;
		virtual bool Tick(float DeltaSeconds) = 0;

	protected:
		// The next step begins on the next frame.
		bool Next()
		{
			++Step;
			WaitTicks = 0;
			return true;
		}

		// The script stops short: the outcome is said and the editor exits with 1.
		bool Finish(const FString& Outcome) { return End(Outcome, 1); }
		// Every step ran: the outcome is said and the editor exits with 0.
		bool Done(const FString& Outcome) { return End(Outcome, 0); }

		// What the script releases once it ended, before the editor exits.
		virtual void Ended() {}

		int32 Step = 0;
		// Frames the current step has waited, for the scripts that count them.
		int32 WaitTicks = 0;

	private:
		bool End(const FString& Outcome, uint8 ExitCode)
		{
			Say(Outcome);
			Ended();
			FPlatformMisc::RequestExitWithStatus(false, ExitCode);
			return false;
		}
	};

	enum class ECommandlets
	{
		// The Mod tool runs the same editor for its commandlets (a build's bake, a new Mod's entry):
		// no author there.
		WithoutAuthor,
		WithAuthor,
	};

	// The editor's main function with Author ticking on every frame once the engine has started.
	inline int32 RunEditor(int ArgC, char** ArgV, const TCHAR* Name, FScript& Author, ECommandlets Commandlets = ECommandlets::WithAuthor)
	{
		const FString CommandLine = FEngineLoop::BuildCommandLine(ArgC, ArgV);
		FCoreDelegates::OnPostEngineInit.AddLambda([&Author, Name, Commandlets]() {
			if (Commandlets == ECommandlets::WithoutAuthor && IsRunningCommandlet())
			{
				return;
			}
			FTSTicker::GetCoreTicker().AddTicker(Name, 0.0f, [&Author](float DeltaSeconds) { return Author.Tick(DeltaSeconds); });
		});
		return EditorMain(*CommandLine);
	}
}
