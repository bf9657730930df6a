#pragma once

#include "CoreMinimal.h"

class FProperty;

// Which properties of engine assets are derived or editor-only state (thumbnails, import records,
// preview assets, expansion flags, cached identifiers) rather than authored source. Source capture
// skips them; the editor keeps them in its editor state instead. A pure query on reflection data.
namespace QuorvelAssetAdapters
{
	bool IsDerivedProperty(const FProperty* Property);
}
