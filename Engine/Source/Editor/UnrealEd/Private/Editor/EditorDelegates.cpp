/*
 * Holds the storage of the editor-wide events, which other code binds to and broadcasts, and
 * reports by name which of them have a listener.
 */
#include "Editor.h"

FEditorDelegates::FOnPIEEvent FEditorDelegates::PreBeginPIE;
FEditorDelegates::FOnPIEEvent FEditorDelegates::BeginPIE;
FEditorDelegates::FOnPIEEvent FEditorDelegates::PostPIEStarted;
FEditorDelegates::FOnPIEEvent FEditorDelegates::PrePIEEnded;
FEditorDelegates::FOnPIEEvent FEditorDelegates::EndPIE;
FEditorDelegates::FOnMapOpened FEditorDelegates::OnMapOpened;
FSimpleMulticastDelegate FEditorDelegates::OnActionAxisMappingsChanged;

// The rows are written by hand, so an event added above shows up here only once it gets a row too.
TArray<TPair<FString, bool>> FEditorDelegates::DescribeBindings()
{
	return {
		{TEXT("PreBeginPIE"), PreBeginPIE.IsBound()},
		{TEXT("BeginPIE"), BeginPIE.IsBound()},
		{TEXT("PostPIEStarted"), PostPIEStarted.IsBound()},
		{TEXT("PrePIEEnded"), PrePIEEnded.IsBound()},
		{TEXT("EndPIE"), EndPIE.IsBound()},
		{TEXT("OnMapOpened"), OnMapOpened.IsBound()},
		{TEXT("OnActionAxisMappingsChanged"), OnActionAxisMappingsChanged.IsBound()},
	};
}
