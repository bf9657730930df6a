#pragma once

#include "CoreMinimal.h"
#include "QuorvelTypes.h"

// Field records a snapshot adds of its own, beside those it captures from properties.
namespace QuorvelAssetPolicy
{
	// What the record lets a Mod do with its path before the asset's rule narrows it.
	enum class ERecordAccess : uint8
	{
		Hidden,
		ReadOnly,
		Editable,
	};

	FQuorvelAssetFieldInfo& AddFieldRecord(TArray<FQuorvelAssetFieldInfo>& Fields, const FString& Path, const FString& Signature, const FString& Value, ERecordAccess Access);

	// Semantic source domain records: "$Semantic." + domain, read-only or editable; the asset's rule
	// narrows both flags later.
	void AddSemanticField(TArray<FQuorvelAssetFieldInfo>& Fields, const FString& Domain, const FString& Signature, const FString& Value, ERecordAccess Access);
	// The same, with the SHA-256 text of the value's UTF-8 bytes as the baseline.
	void AddSemanticDigestField(TArray<FQuorvelAssetFieldInfo>& Fields, const TCHAR* Domain, const TCHAR* Signature, const FString& Value, ERecordAccess Access);
}
