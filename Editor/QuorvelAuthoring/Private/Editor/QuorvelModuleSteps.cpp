/*
 * Walks a table of named steps in order, passing over those whose condition declines and stopping
 * at the first failure.
 */
#include "Editor/QuorvelModuleSteps.h"

#include "QuorvelLog.h"

FQuorvelModuleStepRunner::FQuorvelModuleStepRunner(const TCHAR* InSequence)
	: Sequence(InSequence)
{
}

bool FQuorvelModuleStepRunner::Run(const TArray<FQuorvelModuleStep>& Steps) const
{
	for (const FQuorvelModuleStep& Step : Steps)
	{
		if (Step.When && !Step.When())
		{
			continue;
		}
		UE_LOG(LogQuorvel, Verbose, TEXT("%s step: %s"), Sequence, Step.Name);
		if (Observer)
		{
			// Told before the step runs, so a failing step is seen too.
			Observer(Step.Name);
		}
		if (!Step.Run())
		{
			return false;
		}
	}
	return true;
}

void FQuorvelModuleStepRunner::SetObserverForTests(TFunction<void(const TCHAR* Step)> InObserver)
{
	Observer = MoveTemp(InObserver);
}
