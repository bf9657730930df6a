#pragma once

#include "CoreMinimal.h"
#include "QuorvelTypes.h"

// Semantic source domain records: "$Semantic." + domain, public, with the given editability; the
// asset's rule narrows both flags later.
namespace QuorvelAssetPolicy
{
	void AddSemanticField(TArray<FQuorvelAssetFieldInfo>& Fields, const FString& Domain, const FString& Signature, const FString& Value, bool bEditable);
	// The same, with the SHA-256 text of the value's UTF-8 bytes as the baseline.
	void AddSemanticDigestField(TArray<FQuorvelAssetFieldInfo>& Fields, const TCHAR* Domain, const TCHAR* Signature, const FString& Value, bool bEditable);
}
