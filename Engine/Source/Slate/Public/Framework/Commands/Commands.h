/*
 * Keeps at most one shared instance per command set type, held in a function-local static that
 * Register fills, Get reads and Unregister clears. Derived sets create their commands in
 * RegisterCommands, where MakeCommand stamps each with the set's context name.
 */
#pragma once

#include "CoreMinimal.h"
#include "Framework/Commands/UICommandInfo.h"

// A command set declared once: Register() makes the one instance and calls its RegisterCommands;
// Unregister() drops it.
template <typename CommandContextType>
class TCommands
{
public:
	TCommands(FName InContextName, const FText& InContextDescription) : ContextName(InContextName), ContextDescription(InContextDescription) {}
	virtual ~TCommands() = default;

	static void Register()
	{
		// A repeated call changes nothing, so a live set doesn't register its commands twice.
		if (!Instance().IsValid())
		{
			TSharedRef<CommandContextType> NewInstance = MakeShared<CommandContextType>();
			// Stored before RegisterCommands runs, so code called from there can already use Get.
			Instance() = NewInstance;
			NewInstance->RegisterCommands();
		}
	}
	static void Unregister() { Instance().Reset(); }
	static bool IsRegistered() { return Instance().IsValid(); }
	static const CommandContextType& Get()
	{
		checkf(Instance().IsValid(), TEXT("TCommands::Get may only be called after Register"));
		return *Instance();
	}

	virtual void RegisterCommands() = 0;
	FName GetContextName() const { return ContextName; }

protected:
	TSharedPtr<FUICommandInfo> MakeCommand(FName Name, const FText& Label, const FText& Description, EUserInterfaceActionType Type = EUserInterfaceActionType::Button)
	{
		return MakeShared<FUICommandInfo>(ContextName, Name, Label, Description, Type);
	}

private:
	static TSharedPtr<CommandContextType>& Instance()
	{
		static TSharedPtr<CommandContextType> Value;
		return Value;
	}

	FName ContextName;
	FText ContextDescription;
};
