#pragma once

#include "CoreMinimal.h"
#include "Framework/Commands/UICommandList.h"
#include "Templates/Casts.h"
#include "UObject/WeakObjectPtr.h"

// What a menu is opened for: context objects (the content browser's selected assets, ...) and
// command lists.
struct FToolMenuContext
{
	FToolMenuContext() = default;
	explicit FToolMenuContext(UObject* InContext) { AddObject(InContext); }

	void AddObject(UObject* InContext)
	{
		if (InContext)
		{
			ContextObjects.Add(InContext);
		}
	}
	void AppendCommandList(const TSharedPtr<FUICommandList>& InList)
	{
		if (InList.IsValid())
		{
			CommandLists.Add(InList);
		}
	}
	template <typename ContextType>
	ContextType* FindContext() const
	{
		for (const TWeakObjectPtr<UObject>& Object : ContextObjects)
		{
			if (ContextType* Found = Cast<ContextType>(Object.Get()))
			{
				return Found;
			}
		}
		return nullptr;
	}
	// The action a command has in this context's command lists, or null.
	const FUIAction* GetActionForCommand(const TSharedPtr<const FUICommandInfo>& Command) const
	{
		for (const TSharedPtr<FUICommandList>& List : CommandLists)
		{
			if (const FUIAction* Action = List->GetActionForCommand(Command))
			{
				return Action;
			}
		}
		return nullptr;
	}
	bool IsEmpty() const { return ContextObjects.Num() == 0 && CommandLists.Num() == 0; }

	TArray<TWeakObjectPtr<UObject>> ContextObjects;
	TArray<TSharedPtr<FUICommandList>> CommandLists;
};
