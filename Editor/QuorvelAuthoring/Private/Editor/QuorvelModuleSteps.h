#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

// One named step of the module's start-up or shut-down. A step whose When answers false is passed
// over without a trace; a step whose Run answers false ends the sequence after it.
struct FQuorvelModuleStep
{
	const TCHAR* Name = nullptr;
	TFunction<bool()> When;
	TFunction<bool()> Run;
};

// Runs a table of steps in order. Each step that runs is traced at Verbose, so a run of the editor
// shows the steps it walked, and told to the observer (tests follow the sequence through it).
class FQuorvelModuleStepRunner
{
public:
	// Sequence names the trace ("Start-up", "Shut-down").
	explicit FQuorvelModuleStepRunner(const TCHAR* Sequence);

	// True when every step ran to its end; false when one ended the sequence.
	bool Run(const TArray<FQuorvelModuleStep>& Steps) const;

	void SetObserverForTests(TFunction<void(const TCHAR* Step)> Observer);

private:
	const TCHAR* Sequence;
	TFunction<void(const TCHAR* Step)> Observer;
};
