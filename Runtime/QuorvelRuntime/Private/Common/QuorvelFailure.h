#pragma once

#include "CoreMinimal.h"

namespace QuorvelFailure
{
	// Puts the one message of a failure into OutError and answers false, so a refusal is one line.
	inline bool Fail(FString& OutError, const FString& Message)
	{
		OutError = Message;
		return false;
	}
}
