#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Delegates/Delegate.h"

// Engine-wide events. The engine loop (and, in tests, the test itself) broadcasts them:
// OnPostEngineInit once after the engine has started; OnEnginePreExit then OnPreExit when the
// engine shuts down; OnExit last.
class CORE_API FCoreDelegates
{
public:
	static FSimpleMulticastDelegate OnInit;
	static FSimpleMulticastDelegate OnPostEngineInit;
	static FSimpleMulticastDelegate OnFEngineLoopInitComplete;
	static FSimpleMulticastDelegate OnEnginePreExit;
	static FSimpleMulticastDelegate OnPreExit;
	static FSimpleMulticastDelegate OnExit;
	static FSimpleMulticastDelegate OnBeginFrame;
	static FSimpleMulticastDelegate OnEndFrame;

	// Listeners add folders that hold localization resources.
	DECLARE_MULTICAST_DELEGATE_OneParam(FGatherAdditionalLocResPathsDelegate, TArray<FString>&);
	static FGatherAdditionalLocResPathsDelegate GatherAdditionalLocResPathsCallback;
};
