/*
 * Describes one command: the context and name say which it is, and the label, description, icon
 * and control type say how to present it. What the command runs is not held here.
 */
#pragma once

#include "CoreMinimal.h"
#include "Framework/Commands/UIAction.h"
#include "Textures/SlateIcon.h"

// A named command of a command set: label, description and icon.
class SLATE_API FUICommandInfo
{
public:
	FUICommandInfo(FName InContext, FName InCommandName, const FText& InLabel, const FText& InDescription, EUserInterfaceActionType InType = EUserInterfaceActionType::Button)
		: Context(InContext), CommandName(InCommandName), Label(InLabel), Description(InDescription), UserInterfaceType(InType)
	{
	}

	FName GetBindingContext() const { return Context; }
	FName GetCommandName() const { return CommandName; }
	const FText& GetLabel() const { return Label; }
	const FText& GetDescription() const { return Description; }
	const FSlateIcon& GetIcon() const { return Icon; }
	EUserInterfaceActionType GetUserInterfaceType() const { return UserInterfaceType; }
	// The icon is the one property with a setter; until it is called, the icon is a default
	// FSlateIcon.
	void SetIcon(const FSlateIcon& InIcon) { Icon = InIcon; }

private:
	FName Context;
	FName CommandName;
	FText Label;
	FText Description;
	FSlateIcon Icon;
	EUserInterfaceActionType UserInterfaceType;
};
