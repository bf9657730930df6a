/*
 * Builds the play commands and maps them to actions in one shared command list. Binding registers
 * the commands before mapping, because the mappings use the command objects that registration
 * creates. Each action sends the editor a session request that differs only in its simulate flag,
 * behind one common guard.
 */
#include "Kismet2/DebuggerCommands.h"

#include "Editor.h"

TSharedPtr<FUICommandList> FPlayWorldCommands::GlobalPlayWorldActions;

namespace
{
	bool CanRequestPlay()
	{
		// GEditor is tested first, so without an editor the answer is false and nothing is
		// dereferenced. A queued request counts as busy too.
		return GEditor && !GEditor->IsPlaySessionInProgress() && !GEditor->IsPlaySessionRequestQueued();
	}

	FUIAction PlayAction(bool bSimulate)
	{
		// The flag is captured by value because the lambda runs after this function has returned.
		return FUIAction(FExecuteAction::CreateLambda([bSimulate]()
			{
				FRequestPlaySessionParams Params;
				Params.bSimulate = bSimulate;
				GEditor->RequestPlaySession(Params);
			}),
			FCanExecuteAction::CreateStatic(&CanRequestPlay));
	}
}

FPlayWorldCommands::FPlayWorldCommands() : TCommands<FPlayWorldCommands>(TEXT("PlayWorld"), FText::FromString(TEXT("Play World (PIE/SIE)")))
{
}

void FPlayWorldCommands::RegisterCommands()
{
	Simulate = MakeCommand(TEXT("Simulate"), FText::FromString(TEXT("Simulate")), FText::FromString(TEXT("Start simulating the game")));
	RepeatLastPlay = MakeCommand(TEXT("RepeatLastPlay"), FText::FromString(TEXT("Play")), FText::FromString(TEXT("Launch a game preview session in the current play mode")));
	PlayInViewport = MakeCommand(TEXT("PlayInViewport"), FText::FromString(TEXT("Selected Viewport")), FText::FromString(TEXT("Play this level in the active level editor viewport")));
	PlayInEditorFloating = MakeCommand(TEXT("PlayInEditorFloating"), FText::FromString(TEXT("New Editor Window (PIE)")), FText::FromString(TEXT("Play this level in a new window")));
}

void FPlayWorldCommands::BindGlobalPlayWorldCommands()
{
	Register();
	GlobalPlayWorldActions = MakeShared<FUICommandList>();
	const FPlayWorldCommands& Commands = Get();
	GlobalPlayWorldActions->MapAction(Commands.Simulate, PlayAction(true));
	GlobalPlayWorldActions->MapAction(Commands.RepeatLastPlay, PlayAction(false));
	GlobalPlayWorldActions->MapAction(Commands.PlayInViewport, PlayAction(false));
	GlobalPlayWorldActions->MapAction(Commands.PlayInEditorFloating, PlayAction(false));
}

void FPlayWorldCommands::UnbindGlobalPlayWorldCommands()
{
	// Drops only this reference; another holder of the list keeps it alive.
	GlobalPlayWorldActions.Reset();
	Unregister();
}
