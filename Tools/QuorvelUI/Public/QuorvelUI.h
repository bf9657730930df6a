#pragma once

#include "CoreMinimal.h"

// The outside module QuorvelUI as the Mod editor calls it. Its one function starts the editor
// update of the distribution: the updater program "Tools/QuorvelUpdater.exe" in the engine's
// "Quorvel" folder, started detached and visible. On failure it answers false and leaves a
// QV-coded reason in Message:
//   "QV1822: QuorvelUpdater.exe is missing from the distribution."
//   "QV1823: Could not start the editor updater."
// With bCheckOnly it only checks that the updater is there, starting nothing.
namespace QuorvelUI
{
	inline constexpr const TCHAR* UpdaterMissing = TEXT("QV1822: QuorvelUpdater.exe is missing from the distribution.");
	inline constexpr const TCHAR* UpdaterNotStarted = TEXT("QV1823: Could not start the editor updater.");

	QUORVELUI_API FString GetUpdaterPath();
	[[nodiscard]] QUORVELUI_API bool RunEditorUpdate(FString& Message, bool bCheckOnly);
}
