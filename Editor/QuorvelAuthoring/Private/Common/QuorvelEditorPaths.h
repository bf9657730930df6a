#pragma once

#include "CoreMinimal.h"

namespace QuorvelEditorPaths
{
	// The editor's data folder, "<EngineDir>/Quorvel", absolute.
	FString GetEditorDataDir();
	// The directory made absolute, with forward slashes.
	FString NormalizeDirectory(const FString& Directory);
}
