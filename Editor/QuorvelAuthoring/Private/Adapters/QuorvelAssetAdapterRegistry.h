#pragma once

#include "CoreMinimal.h"
#include "QuorvelAssetAdapter.h"

// The two adapter lists and the questions the protection policy asks through them. The built-in
// list holds the thirteen class adapters in a fixed order; the custom list holds what Register
// added. An asset's adapter is the first custom one that supports it, else the first built-in one.
namespace QuorvelAssetAdapters
{
	inline constexpr const TCHAR* DuplicateAdapterError = TEXT("QV2410: duplicate or unnamed asset adapter");
	inline constexpr const TCHAR* DomainPrefix = TEXT("$Semantic.");

	const TArray<FQuorvelAssetAdapterRef>& Registry();
	const TArray<FQuorvelAssetAdapterRef>& CustomAdapters();

	// The adapter of the asset, or null when none supports it.
	TSharedPtr<IQuorvelAssetAdapter, ESPMode::ThreadSafe> FindAdapter(const UObject* Asset);

	// Empty the list, then ask the asset's adapter; false when there is none.
	bool EditDomains(const UObject* Asset, const UObject* EditedObject, const FProperty* Property, TArray<FString>& OutDomains);
	bool ReimportDomains(const UObject* Asset, TArray<FString>& OutDomains);
	// The path begins with "$Semantic.", ignoring case.
	bool IsDomain(const FString& FieldPath);
}
