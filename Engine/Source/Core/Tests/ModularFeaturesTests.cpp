/*
 * Follows two providers through registration, listing and removal in the process-wide feature
 * registry. Listeners on both events write each change into a local array, which is compared at
 * the end, so the calls that must have no effect are checked by the absence of an entry.
 */
#include "Features/IModularFeatures.h"

#include "Containers/UnrealString.h"
#include "Logging/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
	struct FProvider : public IModularFeature
	{
		explicit FProvider(int32 InPriority) : Priority(InPriority) {}
		int32 Priority;
	};
}

TEST(ModularFeatures, RegisterListAndUnregisterWithEvents)
{
	const FName Type(TEXT("Game.Localization.Extension"));
	IModularFeatures& Features = IModularFeatures::Get();
	FProvider First(10);
	FProvider Second(20);
	TArray<FString> Events;
	// The downcast holds because this test registers nothing but FProvider objects while the
	// listeners are bound.
	const FDelegateHandle OnAdd = Features.OnModularFeatureRegistered().AddLambda([&Events](const FName& Name, IModularFeature* Feature)
		{ Events.Add(FString::Printf(TEXT("+%s %d"), *Name.ToString(), static_cast<FProvider*>(Feature)->Priority)); });
	const FDelegateHandle OnRemove = Features.OnModularFeatureUnregistered().AddLambda([&Events](const FName& Name, IModularFeature* Feature)
		{ Events.Add(FString::Printf(TEXT("-%s %d"), *Name.ToString(), static_cast<FProvider*>(Feature)->Priority)); });

	EXPECT_FALSE(Features.IsModularFeatureAvailable(Type));
	Features.RegisterModularFeature(Type, &First);
	Features.RegisterModularFeature(Type, &Second);
	// Registering the same object again adds neither a second list entry nor a second event.
	Features.RegisterModularFeature(Type, &First);
	EXPECT_EQ(Features.GetModularFeatureImplementations<FProvider>(Type), TArray<FProvider*>({&First, &Second}));
	EXPECT_EQ(Features.GetModularFeature<FProvider>(Type).Priority, 10);

	Features.UnregisterModularFeature(Type, &First);
	Features.UnregisterModularFeature(Type, &First);
	EXPECT_EQ(Features.GetModularFeatureImplementationCount(Type), 1);
	// One provider is left, so index 1 is just past the end and gives null.
	EXPECT_EQ(Features.GetModularFeatureImplementation(Type, 1), nullptr);
	Features.UnregisterModularFeature(Type, &Second);
	EXPECT_FALSE(Features.IsModularFeatureAvailable(Type));

	// The lambdas refer to the local Events array and the registry outlives this test, so both
	// must be unbound before it returns.
	Features.OnModularFeatureRegistered().Remove(OnAdd);
	Features.OnModularFeatureUnregistered().Remove(OnRemove);
	EXPECT_EQ(Events, TArray<FString>({TEXT("+Game.Localization.Extension 10"), TEXT("+Game.Localization.Extension 20"),
		TEXT("-Game.Localization.Extension 10"), TEXT("-Game.Localization.Extension 20")}));

	// Asking for a feature by reference has no null to return, so with no provider left it is a
	// fatal error.
	FFatalErrorInfo Info;
	EXPECT_TRUE(FScopedFatalCapture::Run([&Features, &Type] { (void)Features.GetModularFeature<FProvider>(Type); }, Info));
}
