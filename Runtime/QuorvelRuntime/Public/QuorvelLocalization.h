#pragma once

#include "CoreMinimal.h"

// Culture names and the translations of Mods.
namespace QuorvelLocalization
{
	// A culture name: 1 to 64 characters; split at "-", every part non-empty, the first 2 to 8
	// ASCII letters and each later one 1 to 8 ASCII letters or digits ("en", "zh-Hans", "es-419").
	QUORVELRUNTIME_API bool IsCulture(const FString& Text);
}
