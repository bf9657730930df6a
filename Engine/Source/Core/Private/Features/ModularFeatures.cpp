/*
 * Keeps a process-wide registry that maps a type name to the feature pointers registered under it,
 * in order of registration. The map is read and changed under one mutex, while the matching
 * delegate is broadcast only after that lock is released, so listeners run without it.
 */
#include "Features/IModularFeatures.h"

#include "Containers/Map.h"

#include <mutex>

namespace
{
	class FModularFeatures final : public IModularFeatures
	{
	public:
		int32 GetModularFeatureImplementationCount(const FName Type) override
		{
			std::lock_guard<std::recursive_mutex> Lock(Mutex);
			const TArray<IModularFeature*>* Found = Features.Find(Type);
			return Found ? Found->Num() : 0;
		}

		IModularFeature* GetModularFeatureImplementation(const FName Type, const int32 Index) override
		{
			std::lock_guard<std::recursive_mutex> Lock(Mutex);
			const TArray<IModularFeature*>* Found = Features.Find(Type);
			return Found && Found->IsValidIndex(Index) ? (*Found)[Index] : nullptr;
		}

		void RegisterModularFeature(const FName Type, IModularFeature* ModularFeature) override
		{
			if (!ModularFeature)
			{
				return;
			}
			{
				std::lock_guard<std::recursive_mutex> Lock(Mutex);
				TArray<IModularFeature*>& List = Features.FindOrAdd(Type);
				// A pointer already listed under this type is left alone and no event fires, so a
				// broadcast stands for a real change.
				if (List.Contains(ModularFeature))
				{
					return;
				}
				List.Add(ModularFeature);
			}
			Registered.Broadcast(Type, ModularFeature);
		}

		void UnregisterModularFeature(const FName Type, IModularFeature* ModularFeature) override
		{
			{
				std::lock_guard<std::recursive_mutex> Lock(Mutex);
				TArray<IModularFeature*>* List = Features.Find(Type);
				if (!List || List->Remove(ModularFeature) == 0)
				{
					return;
				}
			}
			Unregistered.Broadcast(Type, ModularFeature);
		}

		FOnModularFeatureRegistered& OnModularFeatureRegistered() override { return Registered; }
		FOnModularFeatureUnregistered& OnModularFeatureUnregistered() override { return Unregistered; }

	private:
		std::recursive_mutex Mutex;
		TMap<FName, TArray<IModularFeature*>> Features;
		FOnModularFeatureRegistered Registered;
		FOnModularFeatureUnregistered Unregistered;
	};
}

IModularFeatures& IModularFeatures::Get()
{
	// Allocated once and not deleted, so it stays usable while other statics are destroyed at
	// exit.
	static FModularFeatures* Features = new FModularFeatures();
	return *Features;
}
