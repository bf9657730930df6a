#pragma once

#include "CoreMinimal.h"
#include "QuorvelTypes.h"
#include "Templates/SharedPointer.h"

class FProperty;
class UObject;

// An asset source adapter: it knows one family of asset classes, captures an asset's authored
// source as "$Semantic." domain records and tells which domains an edit or a reimport touches.
// Adapters added through Register answer before the built-in ones, in registration order.
class IQuorvelAssetAdapter
{
public:
	virtual ~IQuorvelAssetAdapter() = default;

	// The registry name; None is refused by Register.
	virtual FName GetName() const = 0;
	// Whether this adapter handles the object (which may be null).
	virtual bool Supports(const UObject* Object) const = 0;
	// Appends the object's domain records; false with OutError set when the source cannot be
	// captured, which leaves the asset locked.
	virtual bool Capture(UObject* Object, TArray<FQuorvelAssetFieldInfo>& OutFields, FString& OutError) = 0;
	// The domains that changing Property on EditedObject (the asset or an object inside it) touches.
	virtual bool EditDomains(const UObject* Asset, const UObject* EditedObject, const FProperty* Property, TArray<FString>& OutDomains) const
	{
		(void)Asset;
		(void)EditedObject;
		(void)Property;
		(void)OutDomains;
		return false;
	}
	// The domains that a reimport of the asset from its source file replaces.
	virtual bool ReimportDomains(const UObject* Asset, TArray<FString>& OutDomains) const
	{
		(void)Asset;
		(void)OutDomains;
		return false;
	}
};

using FQuorvelAssetAdapterRef = TSharedRef<IQuorvelAssetAdapter, ESPMode::ThreadSafe>;

namespace QuorvelAssetAdapters
{
	// Adds the adapter after the ones already registered. Refuses an unnamed adapter and one whose
	// name a registered adapter already has ("QV2410: ..."); built-in names may be reused, and the
	// registered adapter then answers first. Game thread only.
	[[nodiscard]] QUORVELAUTHORING_API bool Register(const FQuorvelAssetAdapterRef& Adapter, FString& OutError);
	// Removes every registered adapter of that name; built-in adapters stay. Game thread only.
	QUORVELAUTHORING_API void Unregister(FName Name);
}
