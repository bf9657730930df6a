#pragma once

#include "QuorvelLocalization.h"

namespace QuorvelLocalization
{
	// ValidateCatalog for a catalog whose rows' four texts are already known to keep their lengths
	// and to be well formed, as ReadCatalog reads them: the same checks in the same order, without
	// checking those texts a second time.
	[[nodiscard]] bool ValidateReadCatalog(const FQuorvelTranslationCatalog& Catalog, const UQuorvelContract* Contract, FString& OutError);
}
