/*
 * Checks that the settings base class is registered as abstract under its script package path.
 */
#include "Engine/DeveloperSettings.h"
#include "UObject/Class.h"
#include <gtest/gtest.h>

TEST(DeveloperSettings, IsAnAbstractRegisteredBase)
{
	UClass* Class = UDeveloperSettings::StaticClass();
	EXPECT_TRUE(Class->HasAnyClassFlags(CLASS_Abstract));
	EXPECT_EQ(Class->GetPathName(), FString(TEXT("/Script/DeveloperSettings.DeveloperSettings")));
}
