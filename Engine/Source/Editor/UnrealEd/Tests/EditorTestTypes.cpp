/*
 * Counts runs, stores the parameters and returns the Exit= value, or 0 without one.
 */
#include "Reflected/EditorTestTypes.h"

#include "Misc/Parse.h"

FString UEditorTestCommandlet::LastParams;
int32 UEditorTestCommandlet::Runs = 0;

int32 UEditorTestCommandlet::Main(const FString& Params)
{
	++Runs;
	LastParams = Params;
	int32 Exit = 0;
	FParse::Value(*Params, TEXT("Exit="), Exit);
	return Exit;
}
