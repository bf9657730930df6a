/*
 * Finds implementations by feature name and hands them back as the type the caller asks for. The
 * inline helpers rest entirely on the virtual count and indexed lookup, so an implementing class
 * supplies only the storage and the two events. The name alone ties an entry to its type:
 * TModularFeature must match what was registered under that name, as static_cast does not check
 * it.
 */
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Delegates/Delegate.h"
#include "Features/IModularFeature.h"
#include "Misc/AssertionMacros.h"
#include "UObject/NameTypes.h"

// Implementations of named features that modules offer to each other. Registering the same
// implementation twice under one name keeps one entry; implementations are listed in registration
// order.
class CORE_API IModularFeatures
{
public:
	static IModularFeatures& Get();
	virtual ~IModularFeatures() = default;

	virtual int32 GetModularFeatureImplementationCount(const FName Type) = 0;
	virtual IModularFeature* GetModularFeatureImplementation(const FName Type, const int32 Index) = 0;
	virtual void RegisterModularFeature(const FName Type, IModularFeature* ModularFeature) = 0;
	virtual void UnregisterModularFeature(const FName Type, IModularFeature* ModularFeature) = 0;

	bool IsModularFeatureAvailable(const FName Type) { return GetModularFeatureImplementationCount(Type) > 0; }

	template <typename TModularFeature>
	TModularFeature& GetModularFeature(const FName Type)
	{
		// Index 0 is the earliest entry still registered, so with several implementations the
		// oldest one is returned.
		IModularFeature* Feature = GetModularFeatureImplementation(Type, 0);
		checkf(Feature != nullptr, TEXT("GetModularFeature may only be called for an available feature (%s)"), *Type.ToString());
		return *static_cast<TModularFeature*>(Feature);
	}

	template <typename TModularFeature>
	TArray<TModularFeature*> GetModularFeatureImplementations(const FName Type)
	{
		TArray<TModularFeature*> Result;
		// The count is read once, so the registrations must not change until the loop ends. An
		// unknown name with a count of 0 gives an empty array.
		const int32 Count = GetModularFeatureImplementationCount(Type);
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Result.Add(static_cast<TModularFeature*>(GetModularFeatureImplementation(Type, Index)));
		}
		return Result;
	}

	DECLARE_EVENT_TwoParams(IModularFeatures, FOnModularFeatureRegistered, const FName&, IModularFeature*);
	DECLARE_EVENT_TwoParams(IModularFeatures, FOnModularFeatureUnregistered, const FName&, IModularFeature*);
	virtual FOnModularFeatureRegistered& OnModularFeatureRegistered() = 0;
	virtual FOnModularFeatureUnregistered& OnModularFeatureUnregistered() = 0;
};
