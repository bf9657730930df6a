#pragma once

#include "CoreMinimal.h"
#include "QuorvelDiagnostics.h"

namespace QuorvelDiagnostics
{
	// Opens the place a diagnostic names: a Blueprint node, the class defaults with the field
	// highlighted, a level actor (selected on the next core tick, after its map was opened), or the
	// package's assets in the Content Browser when the object does not load. True when something was
	// opened or scheduled. OutError is written only for an invalid path, an unknown asset, and an
	// editor without asset editors.
	bool NavigateToDiagnostic(const FQuorvelDiagnostic& Diagnostic, FString& OutError);
	// A diagnostic of a translation catalog ("Translations/...") opens the translation tab; any
	// other goes to NavigateToDiagnostic, whose error is dropped.
	void OpenDiagnosticTarget(const FQuorvelDiagnostic& Diagnostic);
}
