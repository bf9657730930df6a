#pragma once

#include "CoreMinimal.h"

// The runtime names step of a play-in-editor run: transient runtime copies of the Mod's content
// with the Mod's added names isolated. This build refuses the step (NotAvailable), so a Mod's play
// session never runs with unconverted names.
namespace QuorvelPIENames
{
	inline constexpr const TCHAR* NotAvailable = TEXT("QV4399: play-in-editor runtime names are not available in this build");

	bool Begin(const FString& PluginName, FString& OutError);
	// Undoes whatever a session prepared; nothing when none was.
	void End();
}
