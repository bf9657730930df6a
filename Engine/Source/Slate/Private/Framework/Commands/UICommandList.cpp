/*
 * Binds commands to actions in a flat array with at most one entry per command, compared by
 * pointer. Running and querying both go through GetActionForCommand, and an unmapped command gives
 * false.
 */
#include "Framework/Commands/UICommandList.h"

void FUICommandList::MapAction(const TSharedPtr<const FUICommandInfo>& Command, const FUIAction& Action)
{
	checkf(Command.IsValid(), TEXT("MapAction may only be called with a command"));
	for (TPair<TSharedPtr<const FUICommandInfo>, FUIAction>& Entry : Actions)
	{
		if (Entry.Key == Command)
		{
			// Replacing in place keeps commands unique, which is why UnmapAction may stop at its
			// first match.
			Entry.Value = Action;
			return;
		}
	}
	Actions.Add(TPair<TSharedPtr<const FUICommandInfo>, FUIAction>(Command, Action));
}

void FUICommandList::UnmapAction(const TSharedPtr<const FUICommandInfo>& Command)
{
	for (int32 Index = 0; Index < Actions.Num(); ++Index)
	{
		if (Actions[Index].Key == Command)
		{
			Actions.RemoveAt(Index);
			return;
		}
	}
}

// The result points into Actions, so do not keep it across MapAction or UnmapAction.
const FUIAction* FUICommandList::GetActionForCommand(const TSharedPtr<const FUICommandInfo>& Command) const
{
	for (const TPair<TSharedPtr<const FUICommandInfo>, FUIAction>& Entry : Actions)
	{
		if (Entry.Key == Command)
		{
			return &Entry.Value;
		}
	}
	return nullptr;
}

bool FUICommandList::ExecuteAction(const TSharedRef<const FUICommandInfo>& Command) const
{
	const FUIAction* Action = GetActionForCommand(Command);
	return Action && Action->Execute();
}

bool FUICommandList::CanExecuteAction(const TSharedRef<const FUICommandInfo>& Command) const
{
	const FUIAction* Action = GetActionForCommand(Command);
	return Action && Action->CanExecute();
}
