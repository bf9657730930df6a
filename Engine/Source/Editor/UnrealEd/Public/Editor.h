#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"
#include "Editor/EditorEngine.h"

// The editor's events. Each is a multicast event; a module that binds one removes its handle when
// it shuts down.
//
// Play sessions raise, in order: PreBeginPIE; then, once the preflight and the loaded-package
// validation agreed and the play worlds exist, BeginPIE (before begin play) and PostPIEStarted
// (after it). Ending: PrePIEEnded (the play worlds are still alive), the tear-down, EndPIE. A
// refused start raises PreBeginPIE only. The argument is true for a simulation.
//
// The play-session world event is FWorldDelegates::OnPostWorldInitialization: it is raised for
// each play world once its game instance and subsystems exist and before its game mode is made,
// so a handler can convert the world before anything of it begins. A play-session handle binds
// PostPIEStarted.
struct UNREALED_API FEditorDelegates
{
	DECLARE_MULTICAST_DELEGATE_OneParam(FOnPIEEvent, const bool);
	static FOnPIEEvent PreBeginPIE;
	static FOnPIEEvent BeginPIE;
	static FOnPIEEvent PostPIEStarted;
	static FOnPIEEvent PrePIEEnded;
	static FOnPIEEvent EndPIE;

	// A map was opened in the editor: its file and whether it was opened as a template.
	DECLARE_MULTICAST_DELEGATE_TwoParams(FOnMapOpened, const FString&, bool);
	static FOnMapOpened OnMapOpened;

	// The project's input action or axis mappings changed.
	static FSimpleMulticastDelegate OnActionAxisMappingsChanged;

	// Event names in the order above, each with whether any handler is bound.
	static TArray<TPair<FString, bool>> DescribeBindings();
};

// The running editor; null outside the editor.
extern UNREALED_API UEditorEngine* GEditor;
