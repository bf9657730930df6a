#pragma once

#include "CoreMinimal.h"
#include "Framework/Commands/UICommandInfo.h"

// Maps commands to actions. Mapping a command again replaces its action.
class SLATE_API FUICommandList
{
public:
	void MapAction(const TSharedPtr<const FUICommandInfo>& Command, const FUIAction& Action);
	void MapAction(const TSharedPtr<const FUICommandInfo>& Command, const FExecuteAction& Execute, const FCanExecuteAction& CanExecute = FCanExecuteAction())
	{
		MapAction(Command, FUIAction(Execute, CanExecute));
	}
	void UnmapAction(const TSharedPtr<const FUICommandInfo>& Command);
	bool IsActionMapped(const TSharedPtr<const FUICommandInfo>& Command) const { return GetActionForCommand(Command) != nullptr; }
	// The action of a command, or null.
	const FUIAction* GetActionForCommand(const TSharedPtr<const FUICommandInfo>& Command) const;
	// Runs the command's action when it is mapped and may run.
	bool ExecuteAction(const TSharedRef<const FUICommandInfo>& Command) const;
	bool CanExecuteAction(const TSharedRef<const FUICommandInfo>& Command) const;

private:
	TArray<TPair<TSharedPtr<const FUICommandInfo>, FUIAction>> Actions;
};
