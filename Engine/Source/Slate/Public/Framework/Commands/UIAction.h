#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"

DECLARE_DELEGATE(FExecuteAction);
DECLARE_DELEGATE_RetVal(bool, FCanExecuteAction);
DECLARE_DELEGATE_RetVal(bool, FIsActionChecked);
DECLARE_DELEGATE_RetVal(bool, FIsActionButtonVisible);

enum class EUserInterfaceActionType : uint8
{
	None,
	Button,
	ToggleButton,
	RadioButton,
	Check,
	CollapsedButton
};

// What an entry or a command does: execute, and the tests that enable, check and show it.
struct FUIAction
{
	FUIAction() = default;
	explicit FUIAction(const FExecuteAction& InExecute) : ExecuteAction(InExecute) {}
	FUIAction(const FExecuteAction& InExecute, const FCanExecuteAction& InCanExecute) : ExecuteAction(InExecute), CanExecuteAction(InCanExecute) {}
	FUIAction(const FExecuteAction& InExecute, const FCanExecuteAction& InCanExecute, const FIsActionChecked& InChecked)
		: ExecuteAction(InExecute), CanExecuteAction(InCanExecute), GetActionCheckState(InChecked)
	{
	}

	bool IsBound() const { return ExecuteAction.IsBound(); }
	// Unbound can-execute allows.
	bool CanExecute() const { return !CanExecuteAction.IsBound() || CanExecuteAction.Execute(); }
	// Runs the action when it may run; false when it may not or has nothing to run.
	bool Execute() const
	{
		if (!CanExecute() || !ExecuteAction.IsBound())
		{
			return false;
		}
		ExecuteAction.Execute();
		return true;
	}
	bool IsChecked() const { return GetActionCheckState.IsBound() && GetActionCheckState.Execute(); }
	bool IsVisible() const { return !IsActionVisibleDelegate.IsBound() || IsActionVisibleDelegate.Execute(); }

	FExecuteAction ExecuteAction;
	FCanExecuteAction CanExecuteAction;
	FIsActionChecked GetActionCheckState;
	FIsActionButtonVisible IsActionVisibleDelegate;
};
