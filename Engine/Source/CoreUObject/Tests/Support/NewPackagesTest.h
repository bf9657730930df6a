#pragma once

#include "CoreMinimal.h"
#include "TestScope.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectIterator.h"

#include <gtest/gtest.h>

#include <optional>

// A test whose new packages go with it: the packages outside "/Script/" made while it ran are
// discarded whole at its end, so a later test, or the same test run again, may make objects of
// those names again.
class FNewPackagesTest : public ::testing::Test
{
protected:
	void SetUp() override { Scope.emplace(ETestScope::Packages); }
	void TearDown() override { Scope.reset(); }

private:
	std::optional<FTestScope> Scope;
};
