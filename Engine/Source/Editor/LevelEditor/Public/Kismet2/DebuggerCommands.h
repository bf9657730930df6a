#pragma once

#include "CoreMinimal.h"
#include "Framework/Commands/Commands.h"
#include "Framework/Commands/UICommandList.h"

// The play-world commands, declared in this order: simulate, play with the last-used mode, play in
// the viewport, play in a new editor window. Each asks the editor for a play session (simulating
// for the first) and may run while no session runs or waits.
class LEVELEDITOR_API FPlayWorldCommands : public TCommands<FPlayWorldCommands>
{
public:
	FPlayWorldCommands();
	void RegisterCommands() override;

	// The global command list the play toolbar uses; made by BindGlobalPlayWorldCommands.
	static TSharedPtr<FUICommandList> GlobalPlayWorldActions;
	static void BindGlobalPlayWorldCommands();
	// Drops the list and the commands (editor shut-down and tests).
	static void UnbindGlobalPlayWorldCommands();

	// In declaration order.
	TArray<TSharedPtr<FUICommandInfo>> GetCommandsInOrder() const { return {Simulate, RepeatLastPlay, PlayInViewport, PlayInEditorFloating}; }

	TSharedPtr<FUICommandInfo> Simulate;
	TSharedPtr<FUICommandInfo> RepeatLastPlay;
	TSharedPtr<FUICommandInfo> PlayInViewport;
	TSharedPtr<FUICommandInfo> PlayInEditorFloating;
};
