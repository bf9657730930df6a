#pragma once

#include "CoreMinimal.h"

class FProperty;
class UObject;

// Which properties of engine assets are derived or editor-only state (thumbnails, import records,
// preview assets, expansion flags, cached identifiers) rather than authored source. Source capture
// skips them; the editor keeps them in its editor state instead. A pure query on reflection data.
namespace QuorvelAssetAdapters
{
	bool IsDerivedProperty(const FProperty* Property);
	// Whether a recorded field path names derived state of the object, which baseline comparisons
	// leave out: derived members, the texture source's bookkeeping, material instance overrides
	// whose override flag is off, and the "$Semantic.Adapter" record.
	bool IsLegacyDerivedField(const UObject* Object, const FString& FieldPath);
}
