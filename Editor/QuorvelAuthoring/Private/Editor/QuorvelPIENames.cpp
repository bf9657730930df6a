#include "Editor/QuorvelPIENames.h"

bool QuorvelPIENames::Begin(const FString&, FString& OutError)
{
	OutError = NotAvailable;
	return false;
}

void QuorvelPIENames::End()
{
}
