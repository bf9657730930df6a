#pragma once

#include "CoreMinimal.h"

// The named start-up and shut-down steps each kind of run of the editor module walks, in order, as
// its step runner traces them.
enum class EQuorvelRunKind : uint8
{
	GuiExport,
	DescribeBaselines,
	Commandlet,
	UnattendedEditor,
	InteractiveEditor
};

enum class EQuorvelShutdownKind : uint8
{
	Commandlet,
	// An editor whose start-up stopped before its user interface.
	EarlyEditor,
	Editor
};

namespace QuorvelModuleStepLists
{
	TArray<FString> Startup(EQuorvelRunKind Kind);
	// A start-up of Kind that stopped at the step Last, Last included.
	TArray<FString> StartupUntil(EQuorvelRunKind Kind, const TCHAR* Last);
	TArray<FString> Shutdown(EQuorvelShutdownKind Kind);
	// The steps as one text, ", " between them.
	FString Join(const TArray<FString>& Steps);
}
